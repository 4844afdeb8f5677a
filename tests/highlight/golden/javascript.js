// Filters and renders the note list in the browser preview.
'use strict';

const MAX_RESULTS = 50;
const collator = new Intl.Collator(undefined, { sensitivity: 'base' });

/**
 * Folds case and accents so "Cafe" finds "café".
 * @param {string} text
 */
function fold(text) {
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

export class NoteList {
  #notes = [];

  constructor(root) {
    this.root = root;
    this.filter = '';
  }

  set notes(value) {
    this.#notes = [...value].sort((a, b) => (b.pinned - a.pinned) || collator.compare(a.title, b.title));
    this.render();
  }

  visible() {
    const needle = fold(this.filter);
    return this.#notes
      .filter((n) => !needle || fold(n.title + ' ' + n.body).includes(needle))
      .slice(0, MAX_RESULTS);
  }

  render() {
    this.root.innerHTML = this.visible()
      .map((n) => `<li data-id="${n.id}" class="${n.pinned ? 'pinned' : ''}">${n.title}</li>`)
      .join('\n');
  }
}

async function load(url) {
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`Could not load notes: ${response.status}`);
  }
  return response.json();
}

const list = new NoteList(document.querySelector('#notes'));
load('/notes.json').then((data) => { list.notes = data; }).catch(console.error);
let ratio = 0.75, mask = 0xff, flags = 0b101, big = 10n;
