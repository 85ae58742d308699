// The error report the user may copy or send to the maker's support: what the program
// is, where it runs, and the problems the page met. Pure: the caller gathers the facts
// and masks the secrets.

// facts: {version, time, language, window, theme, source, session, userAgent, screen,
// settings: [[key, value]], problems: [{time, kind, message}]}
export function buildErrorReport(facts) {
  const lines = [
    `Qiro Vantor v${facts.version || '?'} — rapport de problème`,
    `Date : ${facts.time}`,
    `Fenêtre : ${facts.window} · Langue : ${facts.language} · Thème : ${facts.theme}`,
    `Source live : ${facts.source} · Séance : ${facts.session || 'aucune'}`,
    `Système : ${facts.userAgent}`,
    `Écran : ${facts.screen}`,
  ];
  const problems = facts.problems ?? [];
  lines.push('', `Problèmes relevés (${problems.length}) :`);
  if (!problems.length) lines.push('  aucun');
  // The latest first: a report cut short for a mail link keeps the freshest ones.
  for (const entry of [...problems].reverse()) lines.push(`  ${entry.time} [${entry.kind}] ${entry.message}`);
  if (facts.settings?.length) {
    lines.push('', 'Réglages :');
    for (const [key, value] of facts.settings) lines.push(`  ${key} = ${value}`);
  }
  return `${lines.join('\n')}\n`;
}

// A mail link carries about 1,800 characters of URL-encoded body on every mail program
// we hand it to; a longer report is cut at a character boundary and ends with `note`.
export const MAIL_BODY_LIMIT = 1800;

// Gives {url, truncated}: the mailto: address with the subject and the body, the
// encoded body never longer than limit.
export function mailLink(address, subject, text, note, limit = MAIL_BODY_LIMIT) {
  // A lone surrogate (half of a broken emoji in a problem text) cannot be encoded.
  const body = String(text).replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
  const encodedBody = encodeURIComponent(body);
  const head = `mailto:${address}?subject=${encodeURIComponent(subject)}&body=`;
  if (encodedBody.length <= limit) return { url: head + encodedBody, truncated: false };
  const tail = encodeURIComponent(`\n${note}`);
  let kept = '';
  let length = 0;
  for (const character of body) {
    const encoded = encodeURIComponent(character);
    if (length + encoded.length + tail.length > limit) break;
    kept += encoded;
    length += encoded.length;
  }
  return { url: head + kept + tail, truncated: true };
}
