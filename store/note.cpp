/*
 * Makes notes by way of the context: the short form returns what insertNew() gives, and the long
 * one calls it first, then fills in that same shared note.
 */
#include "store/note.h"

#include "store/note_context.h"

std::shared_ptr<Note> Note::init(NoteContext& context) {
    return context.insertNew();
}

std::shared_ptr<Note> Note::init(NoteContext& context, const QString& id, double createdAt,
                                 double modifiedAt, const QString& body, const QString& language,
                                 const QString& title) {
    auto note = init(context);
    note->id = id;
    note->createdAt = createdAt;
    note->modifiedAt = modifiedAt;
    note->body = body;
    note->language = language;
    note->title = title;
    return note;
}
