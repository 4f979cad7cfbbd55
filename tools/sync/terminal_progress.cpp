/*
 * Keeps a progress bar on the bottom line of a terminal while status texts scroll by above it. A
 * new status erases the bar, prints its own line and has the bar drawn again; range and position
 * changes redraw it over itself. barShown_ tells whether a bar stands on the current line, so
 * erasing or ending it twice does no harm.
 */
#include "terminal_progress.h"

#include "platform/text.h"

namespace ks {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* out, bool drawBar) : out_(out), drawBar_(drawBar) {}

TerminalProgress::~TerminalProgress() {
    EndBar();
}

void TerminalProgress::EndBar() {
    if (!barShown_)
        return;
    std::fputc('\n', out_);
    std::fflush(out_);
    barShown_ = false;
}

void TerminalProgress::SetRange(int low, int high) {
    low_ = low;
    high_ = high;
    position_ = low;
    DrawBar();
}

void TerminalProgress::SetPosition(int position) {
    position_ = position;
    DrawBar();
}

void TerminalProgress::SetStatusText(std::u16string_view text) {
    if (text == status_)
        return;
    status_ = text;
    if (text.empty())
        return;
    std::string line = Utf16ToUtf8(text);
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    ClearBar();
    std::fprintf(out_, "%s\n", line.c_str());
    DrawBar();
    std::fflush(out_);
}

void TerminalProgress::ClearBar() {
    if (!barShown_)
        return;
    std::fputs("\r\033[K", out_);
    barShown_ = false;
}

void TerminalProgress::DrawBar() {
    if (!drawBar_)
        return;
    // An empty or reversed range counts as one step, so the division below never meets a zero.
    const int span = high_ > low_ ? high_ - low_ : 1;
    int done = position_ - low_;
    if (done < 0)
        done = 0;
    if (done > span)
        done = span;
    // Range 0 to 200 at position 50 gives 50 * 40 / 200 = 10 '#' and 30 '.'.
    const int filled = done * kBarWidth / span;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::fprintf(out_, "\r[%s] %d/%d", bar.c_str(), done, span);
    barShown_ = true;
    std::fflush(out_);
}

}  // namespace ks
