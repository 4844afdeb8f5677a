Imports System
Imports System.Collections.Generic
Imports System.Linq

' Orders notes the way the list shows them.
Namespace Notes
    Public Class Note
        Public Property Id As Guid
        Public Property Title As String
        Public Property Pinned As Boolean
        Public Property ModifiedAt As Date
    End Class

    Public Module NoteOrder
        Private Const MaxTitle As Integer = 120

        Public Function Sorted(notes As IEnumerable(Of Note)) As List(Of Note)
            Return notes.OrderByDescending(Function(n) n.Pinned) _
                        .ThenByDescending(Function(n) n.ModifiedAt) _
                        .ToList()
        End Function

        Public Function ShortTitle(title As String) As String
            If String.IsNullOrWhiteSpace(title) Then
                Return "Untitled"
            ElseIf title.Length > MaxTitle Then
                Return title.Substring(0, MaxTitle) & "..."
            Else
                Return title
            End If
        End Function

        Sub Main()
            Dim list As New List(Of Note) From {
                New Note With {.Id = Guid.NewGuid(), .Title = "Groceries", .Pinned = False, .ModifiedAt = Now},
                New Note With {.Id = Guid.NewGuid(), .Title = "Ideas", .Pinned = True, .ModifiedAt = Now.AddMinutes(-1)}
            }
            For Each n In Sorted(list)
                Console.WriteLine("{0,-20} {1}", ShortTitle(n.Title), If(n.Pinned, "*", ""))
            Next
            Dim ratio As Double = 0.5
            Dim mask As Integer = &HFF
            Dim sep As Char = ","c
            Console.WriteLine($"{list.Count} notes, ratio {ratio}, mask {mask}{sep}")
        End Sub
    End Module
End Namespace
