// The rider space (BÊTA): the team manager publishes the session's aggregated figures to
// the maker's server for the riders' phones, and manages their invitation codes. The
// panel shows only when the build names a maker's server of its own. Automatic
// publishing has its own switch, off until the team manager turns it on: per-rider
// figures leave the workstation only then. Nothing is published from the demonstration
// or from a secondary window; each publication belongs to the session it was computed
// from, and one request at a time is in flight.
import { MAKER_CONFIGURED } from '../core/deployment.js';
import { byId, el, fill, onReady, setText } from '../core/dom.js';
import { registerTexts, t } from '../core/i18n.js';
import { describeError } from '../core/problems.js';
import { makerRequest, riderSpaceCredential } from '../core/maker.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { defineSetting, validators } from '../core/settings.js';
import { isMainWindow } from '../core/window_kind.js';
import { slowLapThreshold } from '../filters/settings.js';
import { PUBLISH_INTERVAL_MS, readInvite, readInviteForm, riderSpaceAggregates } from '../logic/rider_space.js';
import { RIDER_SPACE_TEXTS } from './texts.js';

registerTexts('rider_space', RIDER_SPACE_TEXTS);

const FORM_ERRORS = Object.freeze({ label: 'pi_bad_label', days: 'pi_bad_days', maxUses: 'pi_bad_max_uses' });

export const autoPublish = defineSetting('riderSpaceAutoPublish', { default: false, kind: 'preference', validate: validators.boolean });

// The rider space's behaviour, with its outside world given: the request helper, the
// race state, the clock. The page makes one with the real ones below.
export function createRiderSpace({
  request = makerRequest, credential = () => riderSpaceCredential.get(), race = raceState,
  percent = () => slowLapThreshold.get(), auto = autoPublish, setTimer = setInterval, clearTimer = clearInterval,
  show = () => {},
} = {}) {
  let inFlight = false;
  let timer = null;
  let invites = [];
  const errors = new Map();  // code -> the text of a revoke that did not reach the server

  const publishable = () => {
    const feed = race.feed();
    return feed !== null && feed !== 'demo';
  };

  async function publish({ byHand = false } = {}) {
    if (!credential()) {
      if (byHand) show({ hint: t('pi_no_credential') });
      return false;
    }
    if (!publishable()) {
      if (byHand) show({ hint: t(race.feed() === 'demo' ? 'pi_no_demo' : 'pi_no_session') });
      return false;
    }
    if (inFlight) {
      if (byHand) show({ hint: t('pi_busy') });
      return false;
    }
    const session = race.session();
    const body = riderSpaceAggregates(race.view(), { percent: percent() });
    if (!body) {
      if (byHand) show({ hint: t('pi_no_session') });
      return false;
    }
    body.race.source = race.feed();
    inFlight = true;
    try {
      const answer = await request('/rider-space/v1/publish', { method: 'POST', body, credential: credential() });
      if (race.session() !== session) return false;  // the session changed meanwhile
      show({ hint: t('pi_published', { at: typeof answer?.publishedAt === 'string' ? answer.publishedAt : '' }) });
      return true;
    } catch (error) {
      if (race.session() === session) show({ hint: t('pi_publish_failed', { why: describeError(error) }) });
      return false;
    } finally {
      inFlight = false;
    }
  }

  // Publishing by itself runs while a live session is loaded and the switch is on.
  function follow() {
    const wanted = auto.get() === true && race.feed() === 'live';
    if (wanted && timer === null) timer = setTimer(() => publish(), PUBLISH_INTERVAL_MS);
    if (!wanted && timer !== null) {
      clearTimer(timer);
      timer = null;
    }
  }

  function listed() {
    return invites.map((invite) => ({ ...invite, error: errors.get(invite.code) ?? null }));
  }

  async function loadInvites() {
    if (!credential()) return listed();
    try {
      const answer = await request('/rider-space/v1/invites', { credential: credential() });
      invites = (Array.isArray(answer?.invites) ? answer.invites : []).map(readInvite).filter(Boolean);
      show({ invites: listed() });
    } catch (error) {
      show({ hint: t('pi_list_failed', { why: describeError(error) }) });
    }
    return listed();
  }

  async function createInvite(form) {
    if (!credential()) {
      show({ hint: t('pi_no_credential') });
      return null;
    }
    const read = readInviteForm(form);
    if (read.error) {
      show({ hint: t(FORM_ERRORS[read.error]) });
      return null;
    }
    try {
      const invite = readInvite(await request('/rider-space/v1/invites', { method: 'POST', body: read, credential: credential() }));
      if (!invite) throw new Error(t('pi_bad_answer'));
      invites = [...invites.filter((item) => item.code !== invite.code), invite];
      show({ invites: listed(), hint: t('pi_created', { code: invite.code }), created: true });
      return invite;
    } catch (error) {
      show({ hint: t('pi_create_failed', { why: describeError(error) }) });
      return null;
    }
  }

  async function revokeInvite(code) {
    if (!invites.some((invite) => invite.code === code)) return false;
    try {
      await request(`/rider-space/v1/invites/${encodeURIComponent(code)}`, { method: 'DELETE', credential: credential() });
      invites = invites.filter((invite) => invite.code !== code);
      errors.delete(code);
      show({ invites: listed() });
      return true;
    } catch (error) {
      // Still active on the server: it stays listed, with why it was not revoked.
      errors.set(code, t('pi_revoke_failed', { why: describeError(error) }));
      show({ invites: listed() });
      return false;
    }
  }

  return {
    publish, follow, loadInvites, createInvite, revokeInvite, listed,
    running: () => timer !== null, busy: () => inFlight,
  };
}

// ---- the page's panel ----

function inviteRow(invite) {
  const limits = [
    invite.days ? t('pi_days', { days: invite.days }) : t('pi_no_expiry'),
    invite.maxUses ? t('pi_uses', { uses: invite.uses, max: invite.maxUses }) : t('pi_unlimited', { uses: invite.uses }),
  ].join(' · ');
  return el('div', { class: 'pi-invite-row' },
    el('code', { text: invite.code }),
    el('span', { class: 'pi-invite-label', text: invite.label }),
    el('span', { class: 'pi-invite-limits', text: limits }),
    invite.error ? el('span', { class: 'pi-invite-error', text: invite.error }) : null,
    el('button', { class: 'mbtn', text: t('pi_revoke'), attrs: { type: 'button', 'data-act': `pilotInviteRevoke:${JSON.stringify([invite.code])}` } }));
}

function showOnPanel({ hint, invites, created }) {
  if (hint !== undefined) setText(byId('piHint'), hint);
  if (invites !== undefined) fill(byId('piInviteList'), invites.length ? invites.map(inviteRow) : el('div', { class: 'set-hint', text: t('pi_none') }));
  if (created) byId('piInviteLabel').value = '';
}

if (globalThis.document && isMainWindow() && MAKER_CONFIGURED) {
  const space = createRiderSpace({ show: showOnPanel });
  registerHandlers({
    publishPilotSpace: () => space.publish({ byHand: true }),
    pilotInviteCreate: () => space.createInvite({
      label: byId('piInviteLabel')?.value ?? '', days: byId('piInviteTtl')?.value ?? '', maxUses: byId('piInviteMax')?.value ?? '',
    }),
    pilotInviteRevoke: (code) => space.revokeInvite(String(code)),
    setPilotAutoPublish: (input) => {
      autoPublish.set(Boolean(input?.checked));
      space.follow();
    },
    setPilotCredential: (value) => {
      riderSpaceCredential.set(String(value ?? '').trim());
      space.loadInvites();
    },
  });
  raceState.subscribe(() => space.follow());
  autoPublish.subscribe(() => space.follow());
  const panel = () => byId('piPanel');
  const ready = () => {
    const node = panel();
    if (!node) return;
    node.hidden = false;
    byId('piAutoPublish').checked = autoPublish.get() === true;
    setText(byId('piHint'), t(riderSpaceCredential.get() ? 'pi_hint' : 'pi_no_credential'));
    // The stored credential is never shown back; the field only says one is there.
    if (riderSpaceCredential.get()) byId('piCredential').placeholder = t('pi_credential_kept');
    space.loadInvites();
  };
  onReady(ready);
}
