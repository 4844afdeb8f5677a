module Notes.Search

open System
open System.Text

/// A note as the search index sees it.
type Note =
    { Id: Guid
      Title: string
      Body: string
      Pinned: bool }

type Hit =
    | TitleHit of Note
    | BodyHit of Note * position: int

(* Folding removes case and diacritics so that "Café" finds "cafe". *)
let fold (s: string) =
    let normalized = s.Normalize(NormalizationForm.FormD)
    let sb = StringBuilder()
    for c in normalized do
        if Globalization.CharUnicodeInfo.GetUnicodeCategory c
           <> Globalization.UnicodeCategory.NonSpacingMark then
            sb.Append(Char.ToLowerInvariant c) |> ignore
    sb.ToString()

let search (query: string) (notes: Note list) =
    let q = fold query
    notes
    |> List.choose (fun n ->
        if (fold n.Title).Contains q then Some(TitleHit n)
        else
            match (fold n.Body).IndexOf q with
            | -1 -> None
            | i -> Some(BodyHit(n, i)))

let rank hit =
    match hit with
    | TitleHit n when n.Pinned -> 0
    | TitleHit _ -> 1
    | BodyHit (_, pos) -> 2 + pos / 100

[<EntryPoint>]
let main argv =
    let notes =
        [ { Id = Guid.NewGuid(); Title = "Café list"; Body = "beans"; Pinned = true }
          { Id = Guid.NewGuid(); Title = "Ideas"; Body = "a cafe by the sea"; Pinned = false } ]
    let hits = search "cafe" notes |> List.sortBy rank
    printfn "%d hits, ratio %.2f" hits.Length 0.5
    let mask = 0xFFu
    let ch = 'x'
    if argv.Length > 0 then 1 else 0
