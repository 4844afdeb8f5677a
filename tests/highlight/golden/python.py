"""Imports notes from a folder of Markdown files."""
from __future__ import annotations

import json
import re
from dataclasses import dataclass, field
from pathlib import Path

TITLE = re.compile(r"^#\s+(.+)$", re.MULTILINE)
MAX_BYTES = 1 << 20


@dataclass
class Note:
    title: str
    body: str
    language: str = "Markdown"
    tags: list[str] = field(default_factory=list)

    @property
    def words(self) -> int:
        return len(self.body.split())


def read_note(path: Path) -> Note | None:
    """Reads one file; returns None for files that are too large."""
    if path.stat().st_size > MAX_BYTES:
        return None
    text = path.read_text(encoding="utf-8", errors="replace")
    m = TITLE.search(text)
    title = m.group(1).strip() if m else path.stem
    return Note(title=title, body=text)


def import_folder(folder: Path) -> list[Note]:
    notes = []
    for path in sorted(folder.glob("*.md")):
        try:
            note = read_note(path)
        except OSError as err:
            print(f"skipping {path.name}: {err}")
            continue
        if note is not None:
            notes.append(note)
    return notes


if __name__ == '__main__':
    import sys
    found = import_folder(Path(sys.argv[1] if len(sys.argv) > 1 else "."))
    total = sum(n.words for n in found)
    ratio = total / max(len(found), 1) * 0.5
    print(json.dumps({"notes": len(found), "words": total, "mask": 0xFF, "ratio": ratio}))
    lambda_ok = lambda x: x is not None and x != b'\x00'
