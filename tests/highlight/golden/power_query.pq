// Loads the exported notes and shapes them for the report
let
    Source = Json.Document(File.Contents("C:\Exports\notes.json")),
    Notes = Source[notes],
    AsTable = Table.FromList(Notes, Splitter.SplitByNothing(), null, null, ExtraValues.Error),
    Expanded = Table.ExpandRecordColumn(
        AsTable,
        "Column1",
        {"id", "title", "body", "language", "pinned", "modifiedAt"},
        {"Id", "Title", "Body", "Language", "Pinned", "Modified"}
    ),
    Typed = Table.TransformColumnTypes(
        Expanded,
        {{"Pinned", type logical}, {"Modified", type number}, {"Title", type text}}
    ),
    /* the app stores seconds since 2001-01-01 */
    WithDate = Table.AddColumn(
        Typed,
        "ModifiedAt",
        each #datetime(2001, 1, 1, 0, 0, 0) + #duration(0, 0, 0, [Modified]),
        type datetime
    ),
    WithWords = Table.AddColumn(WithDate, "Words", each List.Count(Text.Split([Body], " ")), Int64.Type),
    NonEmpty = Table.SelectRows(WithWords, each [Words] > 0 and [Title] <> ""),
    Ratio = 0.75,
    Limited = if Table.RowCount(NonEmpty) > 1000 then Table.FirstN(NonEmpty, 1000) else NonEmpty,
    Sorted = Table.Sort(Limited, {{"Pinned", Order.Descending}, {"ModifiedAt", Order.Descending}}),
    Result = try Sorted otherwise #table({"Error"}, {{"load failed"}})
in
    Result
