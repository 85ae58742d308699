// The channel itself, for any command by its whole name.
(member, { native }) => {
  member.invoke = (name, args = {}) => native.invoke(name, args);
}
