import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseBinding, resolvePlaceholders } from '../../../frontend/src/logic/binding.js';

test('a binding value reads as a name and a JSON argument list, or as a French error', () => {
  const cases = [
    ['goHome', { name: 'goHome', args: [] }],
    ['switchSpace:["course"]', { name: 'switchSpace', args: ['course'] }],
    ['openHelp:["05-4-a:b.html","en.html"]', { name: 'openHelp', args: ['05-4-a:b.html', 'en.html'] }],
    ['tutoGo:[-1]', { name: 'tutoGo', args: [-1] }],
    ['checkForUpdates:[true]', { name: 'checkForUpdates', args: [true] }],
    ['_eulaSync', { name: '_eulaSync', args: [] }],
    ['rec:', { name: 'rec', args: [] }],
    [' rec : [1] ', { name: 'rec', args: [1] }],
    ['rec:["a",', { name: 'rec', error: 'Arguments illisibles pour rec : « ["a", »' }],
    ['rec:{"a":1}', { name: 'rec', error: 'Arguments de rec : une liste JSON est attendue, pas « {"a":1} »' }],
    ['rec:"text"', { name: 'rec', error: 'Arguments de rec : une liste JSON est attendue, pas « "text" »' }],
    [':[1]', { error: "Nom d'action invalide : « :[1] »" }],
    ['', { error: "Nom d'action invalide : «  »" }],
    ['alert(1)', { error: "Nom d'action invalide : « alert(1) »" }],
    [null, { error: "Nom d'action invalide : «  »" }],
  ];
  for (const [value, expected] of cases) assert.deepEqual(parseBinding(value), expected, String(value));
});

test('"$el" and "$elval" stand for the element and its value; other arguments pass unchanged', () => {
  const element = { value: 'suzuka' };
  assert.deepEqual(resolvePlaceholders(['$el', '$elval', 'el', '$el ', 1, true, null], element), [element, 'suzuka', 'el', '$el ', 1, true, null]);
});
