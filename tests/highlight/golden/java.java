package com.example.notes;

import java.time.Instant;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Optional;

/**
 * Orders notes the way the list shows them: pinned first, then newest.
 */
public final class NoteOrder implements Comparator<NoteOrder.Note> {

    public record Note(String id, String title, boolean pinned, Instant modified) {}

    private static final int MAX_TITLE = 120;

    @Override
    public int compare(Note a, Note b) {
        if (a.pinned() != b.pinned()) {
            return a.pinned() ? -1 : 1;
        }
        return b.modified().compareTo(a.modified());
    }

    public static List<Note> sorted(List<Note> notes) {
        List<Note> copy = new ArrayList<>(notes);
        copy.sort(new NoteOrder());
        return copy;
    }

    public static Optional<Note> find(List<Note> notes, String id) {
        return notes.stream().filter(n -> n.id().equals(id)).findFirst();
    }

    static String shortTitle(String title) {
        // keep titles readable in the list
        if (title == null || title.isBlank()) {
            return "Untitled";
        }
        return title.length() > MAX_TITLE ? title.substring(0, MAX_TITLE) + "\u2026" : title;
    }

    public static void main(String[] args) {
        var now = Instant.now();
        List<Note> notes = List.of(
            new Note("1", "Groceries", false, now),
            new Note("2", "Ideas", true, now.minusSeconds(60L)));
        double ratio = 0.5e1;
        int mask = 0x1F;
        char sep = '\t';
        System.out.printf("%d notes, first %s%n", notes.size(), sorted(notes).get(0).title());
        System.out.println(ratio + mask + sep);
    }
}
