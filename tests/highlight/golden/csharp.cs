using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading.Tasks;

namespace Notes.Sync
{
    /// <summary>Uploads changed notes in small batches.</summary>
    public sealed class BatchUploader : IDisposable
    {
        private const int BatchSize = 20;
        private readonly INoteClient _client;
        private readonly Queue<Note> _pending = new();
        private bool _disposed;

        public BatchUploader(INoteClient client) => _client = client ?? throw new ArgumentNullException(nameof(client));

        public int Pending => _pending.Count;

        public void Enqueue(Note note)
        {
            if (note is null) return;
            _pending.Enqueue(note);
        }

        public async Task<int> FlushAsync()
        {
            var sent = 0;
            while (_pending.Count > 0)
            {
                var batch = new List<Note>();
                while (batch.Count < BatchSize && _pending.TryDequeue(out var n))
                    batch.Add(n);
                await _client.SendAsync(batch).ConfigureAwait(false);
                sent += batch.Count;
            }
            return sent;
        }

        public string Describe() =>
            $"{_pending.Count} pending, oldest {_pending.FirstOrDefault()?.Title ?? "none"}";

        public void Dispose()
        {
            if (_disposed) return;
            _disposed = true;
            // nothing unmanaged to free
        }
    }

    public record Note(Guid Id, string Title, string Body, DateTime ModifiedAt);

    public interface INoteClient
    {
        Task SendAsync(IReadOnlyList<Note> notes);
    }

    internal static class Defaults
    {
        public static readonly string Folder = @"C:\Notes\Outbox";
        public const double Ratio = 0.75d;
        public const long Limit = 0x7FFF_FFFFL;
        public const char Separator = '\n';
    }
}
