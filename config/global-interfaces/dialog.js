// Message boxes are native dialogs: ask answers Yes or No, confirm OK or Cancel, each as
// a promise of true or false. window.alert shows its text and returns at once;
// window.confirm answers a promise, not a plain true or false.
(member, { invoke }) => {
  const text = (value) => (value === undefined ? '' : String(value));
  const box = (buttons) => (message, options = {}) => {
    const settings = typeof options === 'string' ? { title: options } : options;
    return invoke('message', { ...settings, message: text(message), buttons });
  };
  member.message = box('Ok');
  member.ask = box('YesNo');
  member.confirm = box('OkCancel');
  member.open = (options = {}) => invoke('open', options);
  member.save = (options = {}) => invoke('save', options);
  window.alert = (message) => {
    member.message(message).catch((error) => console.warn(`alert : ${error}`));
  };
  window.confirm = (message) => member.confirm(message);
}
