// Secondary windows: a label beginning "w_", a page of the application, and only
// geometry, title and decorations besides; the native side refuses anything else.
(member, { native }) => {
  member.create = (label, options = {}) =>
    native.invoke('plugin:webview|create_webview_window', { options: { ...options, label } });
  member.getAll = () => native.invoke('plugin:window|get_all_windows');
}
