// The worker's frame copy: turning a "screenshot-raw" result into an image.
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"

#include <QColorSpace>

#include <cstring>
#include <limits>
#include <memory>

namespace orvan {

namespace {

struct ScreenshotFields {
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<std::int64_t> stride;
    std::optional<std::string> format;
    // The node outlives the decoding, so its bytes are copied only once,
    // into the image.
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
};

void take(ScreenshotFields& fields, const char* key, const mpv_node& value)
{
    const std::string_view name(key);
    if (value.format == MPV_FORMAT_INT64) {
        if (name == "w")
            fields.width = value.u.int64;
        else if (name == "h")
            fields.height = value.u.int64;
        else if (name == "stride")
            fields.stride = value.u.int64;
    } else if (value.format == MPV_FORMAT_STRING && name == "format") {
        if (value.u.string)
            fields.format = std::string(value.u.string);
    } else if (value.format == MPV_FORMAT_BYTE_ARRAY && name == "data") {
        const mpv_byte_array* array = value.u.ba;
        if (array && array->data) {
            fields.data = static_cast<const unsigned char*>(array->data);
            fields.dataSize = array->size;
        }
    }
}

// a × b, or none when it leaves the range of a signed 64-bit integer.
std::optional<std::int64_t> product(std::int64_t a, std::int64_t b)
{
    std::int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        return std::nullopt;
    return result;
}

} // namespace

std::optional<QImage> MPVCommandWorker::imageFromScreenshotNode(const mpv_node& node)
{
    if (node.format != MPV_FORMAT_NODE_MAP || !node.u.list)
        return std::nullopt;
    const mpv_node_list& list = *node.u.list;
    if (!list.keys || !list.values || list.num < 1)
        return std::nullopt;

    ScreenshotFields fields;
    for (int index = 0; index < list.num; ++index) {
        if (list.keys[index])
            take(fields, list.keys[index], list.values[index]);
    }
    if (fields.format != std::optional<std::string>("bgr0") || !fields.width || !fields.height || !fields.stride
        || !fields.data)
        return std::nullopt;

    const std::int64_t width = *fields.width;
    const std::int64_t height = *fields.height;
    const std::int64_t stride = *fields.stride;
    const auto rowBytes = product(4, width);
    const auto byteCount = product(height, stride);
    if (width <= 0 || height <= 0 || !rowBytes || stride < *rowBytes || !byteCount
        || static_cast<std::uint64_t>(*byteCount) > fields.dataSize)
        return std::nullopt;
    constexpr auto intMax = std::numeric_limits<int>::max();
    if (width > intMax || height > intMax || stride > intMax)
        return std::nullopt;

    // The image owns its copy of the rows. The fourth byte of each pixel is padding that
    // the engine leaves undefined; an opaque pixel format wants it full.
    const auto size = static_cast<std::size_t>(*byteCount);
    auto* bytes = new unsigned char[size];
    std::memcpy(bytes, fields.data, size);
    for (std::int64_t row = 0; row < height; ++row) {
        unsigned char* pixel = bytes + row * stride;
        for (std::int64_t column = 0; column < width; ++column)
            pixel[column * 4 + 3] = 0xff;
    }
    QImage image(
        bytes, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(stride),
        QImage::Format_RGB32, [](void* owned) { delete[] static_cast<unsigned char*>(owned); }, bytes);
    if (image.isNull()) {
        delete[] bytes;
        return std::nullopt;
    }
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

} // namespace orvan
