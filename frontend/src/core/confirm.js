// A confirmation box of the page's own, stacked above whatever dialog asked: a title,
// a sentence, and two buttons. Escape or the cancel button answer false, the confirm
// button true; like every dialog without a closing handler in its markup, a click
// on its backdrop does nothing. The focus starts on the cancel button,
// so Enter never confirms by accident.
import { el } from './dom.js';
import { closeOverlay, openOverlay } from './overlay.js';

export function confirmBox({ title, message, confirmLabel, cancelLabel = 'Annuler' }) {
  return new Promise((resolve) => {
    let answer = false;
    const cancel = el('button', { class: 'mbtn', text: cancelLabel, attrs: { type: 'button' } });
    const confirm = el('button', { class: 'mbtn primary', text: confirmLabel, attrs: { type: 'button' } });
    const titleId = `confirm-${Date.now().toString(36)}`;
    const box = el('div', { class: 'modal-overlay confirm-box', attrs: { role: 'alertdialog', 'aria-modal': 'true', 'aria-labelledby': titleId } },
      el('div', { class: 'modal' },
        el('h3', { class: 'modal-title', text: title, attrs: { id: titleId } }),
        el('p', { class: 'modal-intro', text: message }),
        el('div', { class: 'modal-actions' }, el('span', { class: 'modal-actions-gap' }), cancel, confirm)));
    const finish = (value) => {
      answer = value;
      closeOverlay(box, value ? 'confirm' : 'cancel');
    };
    cancel.addEventListener('click', () => finish(false));
    confirm.addEventListener('click', () => finish(true));
    document.body.append(box);
    openOverlay(box, {
      onClose: () => {
        box.remove();
        resolve(answer);
      },
    });
    cancel.focus();
  });
}
