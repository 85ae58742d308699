// Links that ask for a new window (target "_blank") to a web, mail or telephone address
// open with the desktop's default handler instead of in the web view.
(member, { invoke }) => {
  member.open = (path) => invoke('open', { path });
  const external = /^(https?:\/\/|mailto:|tel:)/;
  const onClick = (event) => {
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link || typeof link.href !== 'string' || link.href === '') return;
    if (!external.test(link.href) || link.target !== '_blank') return;
    event.preventDefault();
    member.open(link.href).catch((error) => console.warn(`Ouverture de ${link.href} impossible : ${error}`));
  };
  const install = () => document.body?.addEventListener('click', onClick);
  if (document.readyState === 'interactive' || document.readyState === 'complete') {
    install();
  } else {
    document.addEventListener('DOMContentLoaded', install, { once: true });
  }
}
