import Foundation

/// A note as the list shows it.
struct Note: Identifiable, Codable, Hashable {
    let id: UUID
    var title: String
    var body: String
    var pinned: Bool = false
    var modifiedAt: Date
}

enum SortError: Error {
    case empty
}

final class NoteList {
    private(set) var notes: [Note] = []
    var filter = ""

    init(notes: [Note]) {
        self.notes = notes
        sort()
    }

    // Pinned first, then newest.
    func sort() {
        notes.sort { a, b in
            if a.pinned != b.pinned { return a.pinned }
            return a.modifiedAt > b.modifiedAt
        }
    }

    /* Case- and diacritic-insensitive filter */
    var visible: [Note] {
        guard !filter.isEmpty else { return notes }
        return notes.filter {
            $0.title.range(of: filter, options: [.caseInsensitive, .diacriticInsensitive]) != nil
        }
    }

    func first() throws -> Note {
        guard let note = notes.first else { throw SortError.empty }
        return note
    }
}

let list = NoteList(notes: [
    Note(id: UUID(), title: "Café", body: "beans", pinned: true, modifiedAt: Date()),
    Note(id: UUID(), title: "Ideas", body: "", modifiedAt: Date(timeIntervalSinceNow: -60)),
])
list.filter = "cafe"
print("\(list.visible.count) of \(list.notes.count) notes, ratio \(0.5), mask \(0xFF)")
if let top = try? list.first() { print(top.title) }
