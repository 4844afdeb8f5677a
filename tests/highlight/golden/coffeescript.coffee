# Note list view model
class NoteList
  constructor: (@notes = [], @filter = '') ->
    @selected = null

  visible: ->
    return @notes unless @filter
    needle = @filter.toLowerCase()
    (n for n in @notes when n.title.toLowerCase().indexOf(needle) >= 0)

  select: (id) =>
    @selected = (n for n in @notes when n.id is id)[0] ? null
    @emit 'selected', @selected

  pinned: -> @notes.filter (n) -> n.pinned

  ###
  Moves a changed note to the first place after the pinned notes.
  ###
  touch: (note) ->
    @notes = (n for n in @notes when n isnt note)
    firstFree = @pinned().length
    @notes.splice firstFree, 0, note
    note.modifiedAt = Date.now()

  summary: ->
    count = @notes.length
    "#{count} notes, #{@pinned().length} pinned"

  emit: (name, args...) ->
    handler?(args...) for handler in (@handlers?[name] ? [])

list = new NoteList [
  { id: 1, title: 'Shopping', pinned: yes }
  { id: 2, title: 'Ideas', pinned: no }
  { id: 3, title: "Travel #{2026}", pinned: false }
]

list.select 2
console.log list.summary()
ratio = 0.75 * 100
hex = 0xff
pattern = /^note-\d+$/i
console.log "ok" if pattern.test 'note-42' and ratio > 50
