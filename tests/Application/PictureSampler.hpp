#pragma once

// A sampler of the picture on the screen for the media replacement tests:
// it watches two clips' pictures on an X connection of its own and tells
// each sample's clip and frame code, or that it showed neither.
#include <QPoint>
#include <QRectF>

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvan::test {

using SamplerClock = std::chrono::steady_clock;

struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;
    double distance(const Colour& other) const
    {
        return std::hypot(red - other.red, green - other.green, blue - other.blue);
    }
    bool isWhite() const { return red > 170 && green > 170 && blue > 170; }
};

// The two clips' backgrounds as drawn (0x203040 and 0x602818 through the
// video's colour conversion).
enum class Clip { a,
    b,
    neither };
inline Clip clipOf(const Colour& colour)
{
    if (colour.distance({ 0x20, 0x30, 0x40 }) < 24)
        return Clip::a;
    if (colour.distance({ 0x60, 0x28, 0x18 }) < 24)
        return Clip::b;
    return Clip::neither;
}

// What one sample of the picture showed: a clip, whole (both background
// probes and every code cell agree), with its frame code, or neither.
struct Sample {
    SamplerClock::time_point time {};
    Colour upper {};
    Colour lower {};
    std::array<Colour, 12> cells {};

    Clip clip() const
    {
        const Clip shown = clipOf(upper);
        if (shown == Clip::neither || clipOf(lower) != shown)
            return Clip::neither;
        for (const Colour& cell : cells) {
            if (!cell.isWhite() && clipOf(cell) != shown)
                return Clip::neither;
        }
        return shown;
    }
    int frame() const
    {
        int code = 0;
        for (std::size_t bit = 0; bit < cells.size(); ++bit)
            code |= cells[bit].isWhite() ? 1 << bit : 0;
        return code;
    }
    std::string describe() const
    {
        std::ostringstream text;
        text << "upper " << upper.red << "," << upper.green << "," << upper.blue << " lower " << lower.red << ","
             << lower.green << "," << lower.blue << " frame " << frame();
        return text.str();
    }
};

// Reads small patches of the screen every 5 ms on an X connection and a
// thread of its own, so the main loop's turns do not pace it.
class PictureSampler {
public:
    // The picture of a 1280×720 clip at this place of the screen.
    explicit PictureSampler(QRectF picture)
        : picture_(picture)
        , thread_([this] { run(); })
    {
    }
    ~PictureSampler() { stop(); }
    std::vector<Sample> stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        return samples_;
    }

private:
    QPoint at(double x, double y) const
    {
        const double scale = picture_.width() / 1280;
        return QPoint(static_cast<int>(picture_.left() + x * scale), static_cast<int>(picture_.top() + y * scale));
    }
    void run()
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const auto read = [&](QPoint from, int width, int height) {
            std::vector<Colour> colours;
            auto* reply = xcb_get_image_reply(connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(from.x()),
                    static_cast<std::int16_t>(from.y()), static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), ~0u),
                nullptr);
            if (!reply)
                return colours;
            const std::uint8_t* data = xcb_get_image_data(reply);
            for (int index = 0; index < width * height; ++index)
                colours.push_back({ data[index * 4 + 2], data[index * 4 + 1], data[index * 4] });
            std::free(reply);
            return colours;
        };
        // Clear of the frame number drawn at the top left, and the code row
        // along the bottom (cells of 40 clip pixels).
        const QPoint codeRow = at(0, 700);
        const int codeWidth = at(480, 700).x() - codeRow.x();
        while (!stopping_) {
            Sample sample;
            sample.time = SamplerClock::now();
            // One moment of the screen: no drawing falls between the reads.
            xcb_grab_server(connection);
            const auto upper = read(at(1000, 200), 1, 1);
            const auto lower = read(at(1000, 620), 1, 1);
            const auto row = read(codeRow, codeWidth, 1);
            xcb_ungrab_server(connection);
            xcb_flush(connection);
            if (!upper.empty() && !lower.empty() && static_cast<int>(row.size()) == codeWidth) {
                sample.upper = upper[0];
                sample.lower = lower[0];
                for (int bit = 0; bit < 12; ++bit)
                    sample.cells[static_cast<std::size_t>(bit)]
                        = row[static_cast<std::size_t>(at(bit * 40 + 20, 700).x() - codeRow.x())];
                samples_.push_back(sample);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        xcb_disconnect(connection);
    }

    QRectF picture_;
    std::atomic<bool> stopping_ = false;
    std::vector<Sample> samples_;
    std::thread thread_;
};

} // namespace orvan::test
