// Sizes and positions ({width, height} or {x, y}) between logical pixels, as the page
// lays out, and physical pixels, as the window commands answer.
(member) => {
  const scaled = (value, factor) =>
    Object.fromEntries(Object.entries(value).map(([key, number]) => [key, number * factor]));
  member.toPhysical = (value, scaleFactor) => scaled(value, scaleFactor);
  member.toLogical = (value, scaleFactor) => scaled(value, 1 / scaleFactor);
}
