// Line index for a text buffer: maps offsets to lines and back.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace notes {

/* Offsets are byte positions; a line ends at LF, CR LF or a lone CR. */
class LineIndex {
public:
    explicit LineIndex(std::string_view text) { rebuild(text); }

    void rebuild(std::string_view text)
    {
        starts_.clear();
        starts_.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (text[i] == '\n' || text[i] == '\r')
                starts_.push_back(i + 1);
        }
    }

    [[nodiscard]] std::size_t lineCount() const noexcept { return starts_.size(); }

    std::size_t lineOf(std::size_t offset) const
    {
        auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
        return static_cast<std::size_t>(it - starts_.begin()) - 1;
    }

private:
    std::vector<std::size_t> starts_;
};

template <typename T>
constexpr T clampTo(T value, T low, T high)
{
    return value < low ? low : (high < value ? high : value);
}

} // namespace notes

#define NOTE_MAX_LINES 100000

int main()
{
    const char* sample = "first\nsecond\r\nthird";
    notes::LineIndex index{sample};
    unsigned mask = 0xFFu;
    double ratio = 1.5e-3;
    std::uint8_t bits = 0b1010;
    char tab = '\t';
    bool ok = index.lineCount() == 3 && index.lineOf(7) == 1;
    return ok && mask && ratio > 0.0 && bits && tab ? 0 : 1;
}
