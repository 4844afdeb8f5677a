<?php
declare(strict_types=1);

namespace Notes\Export;

use DateTimeImmutable;
use JsonException;

/**
 * Writes notes to a JSON file the desktop app can import.
 */
final class Exporter
{
    private const VERSION = 2;

    public function __construct(private string $folder) {}

    public function export(array $notes): string
    {
        $payload = [
            'version' => self::VERSION,
            'exported' => (new DateTimeImmutable())->format(DATE_ATOM),
            'notes' => array_values(array_filter($notes, fn($n) => $n['body'] !== '')),
        ];
        try {
            $json = json_encode($payload, JSON_PRETTY_PRINT | JSON_THROW_ON_ERROR);
        } catch (JsonException $e) {
            throw new \RuntimeException("Export failed: {$e->getMessage()}", 0, $e);
        }
        $path = $this->folder . '/notes-' . date('Y-m-d') . '.json';
        if (file_put_contents($path, $json) === false) {
            throw new \RuntimeException('Could not write ' . $path);
        }
        return $path;
    }
}

// Small page that lists the last export
$exporter = new Exporter(__DIR__ . '/exports');
$count = isset($_GET['count']) ? (int) $_GET['count'] : 10;
?>
<!DOCTYPE html>
<html>
<head><title>Notes export</title></head>
<body>
  <h1>Export</h1>
  <p>Showing <?= htmlspecialchars((string) $count) ?> notes.</p>
  <?php if ($count > 0): ?>
    <ul>
    <?php for ($i = 0; $i < $count; $i++): ?>
      <li>Note #<?php echo $i + 1; ?></li>
    <?php endfor; ?>
    </ul>
  <?php endif; ?>
  <script>console.log("export page");</script>
</body>
</html>
