// The release notes of the build that just started, in a box of the page's own. The
// notes come from the maker's server: they are text, never markup.
import { el } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { closeOverlay, openOverlay } from '../core/overlay.js';

export function showReleaseNotes({ version, notes }) {
  const close = el('button', { class: 'mbtn primary', text: t('upd_notes_close'), attrs: { type: 'button' } });
  const box = el('div', { class: 'modal-overlay release-notes', attrs: { role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'releaseNotesTitle' } },
    el('div', { class: 'modal' },
      el('h3', { class: 'modal-title', text: t('upd_notes_t', { version }), attrs: { id: 'releaseNotesTitle' } }),
      el('p', { class: 'modal-intro', text: notes || t('upd_notes_none'), attrs: { style: 'white-space:pre-wrap' } }),
      el('div', { class: 'modal-actions' }, el('span', { class: 'modal-actions-gap' }), close)));
  close.addEventListener('click', () => closeOverlay(box, 'close'));
  document.body.append(box);
  openOverlay(box, { onClose: () => box.remove() });
  close.focus();
  return box;
}
