// Keeps the note list sorted and filtered for the web preview.
export interface Note {
  id: string;
  title: string;
  body: string;
  pinned: boolean;
  modifiedAt: number;
}

type Predicate<T> = (item: T) => boolean;

const MAX_RESULTS = 50;

/** Folds case and accents so "cafe" finds "café". */
export function fold(text: string): string {
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

export class NoteList {
  private notes: Note[] = [];
  public filter = '';

  constructor(private readonly onChange?: (list: readonly Note[]) => void) {}

  set(notes: Note[]): void {
    this.notes = [...notes].sort((a, b) => Number(b.pinned) - Number(a.pinned) || b.modifiedAt - a.modifiedAt);
    this.onChange?.(this.visible());
  }

  visible(limit: number = MAX_RESULTS): Note[] {
    const needle = fold(this.filter);
    const matches: Predicate<Note> = (n) => !needle || fold(`${n.title} ${n.body}`).includes(needle);
    return this.notes.filter(matches).slice(0, limit);
  }

  get pinnedCount(): number {
    return this.notes.filter((n) => n.pinned).length;
  }
}

enum Mode {
  Compact = 'compact',
  Full = 'full',
}

async function load(url: string): Promise<Note[]> {
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`load failed: ${response.status}`);
  }
  return (await response.json()) as Note[];
}

const list = new NoteList((v) => console.log(`${v.length} visible`));
load('/notes.json').then((n) => list.set(n)).catch(console.error);
let mode: Mode = Mode.Full, ratio = 0.75, mask = 0xff;
