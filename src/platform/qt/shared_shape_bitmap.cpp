/*
 * Keeps a window's bounding shape as a depth-1 pixmap laid over a System V shared-memory segment
 * that both this process and the X server attach through MIT-SHM. create() checks the server's
 * formats, sizes the rows, attaches the segment on both sides and makes the pixmap, with one round
 * trip for each check. write() then sets or clears bits in place from an image compared with a
 * colour key, counting the set bits as it goes. apply() sends one ShapeMask request that points
 * the server at the pixmap. The destructor frees the pixmap, detaches the server, flushes, and
 * then unmaps the memory.
 */
#include "platform/qt/shared_shape_bitmap.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shape.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>

namespace velunor::qt {

namespace {

// Masks off the alpha byte, so a colour is compared by its red, green and blue only.
constexpr QRgb kRgbBits = 0x00ffffffU;

// The row padding of depth-1 images in ZPixmap format, in bits; 0 if the server has none.
int bitmap_scanline_pad(const xcb_setup_t* setup) {
    // Walks every pixmap format the server lists in its setup and takes the first one that is
    // depth 1 at one bit per pixel.
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == 1 && it.data->bits_per_pixel == 1) {
            return it.data->scanline_pad;
        }
    }
    return 0;
}

bool shared_pixmaps_available(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
    // Both a shared pixmap and the Z-pixmap layout are needed, because the pixmap reads the
    // segment as a ZPixmap image.
    const bool shared = version != nullptr && version->shared_pixmaps != 0 &&
                        version->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
    free(version);  // NOLINT(cppcoreguidelines-no-malloc)
    return shared;
}

}  // namespace

std::unique_ptr<SharedShapeBitmap> SharedShapeBitmap::create(xcb_connection_t* connection,
                                                             xcb_window_t window, QSize size) {
    if (connection == nullptr || size.isEmpty() || !shared_pixmaps_available(connection)) {
        return nullptr;
    }
    // Bits are written byte by byte, which is right when the bit order within a byte and the
    // byte order within a scanline unit agree (as on every common server).
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->bitmap_format_bit_order != setup->image_byte_order) {
        return nullptr;
    }
    const int pad = bitmap_scanline_pad(setup);
    // Rows are addressed in whole bytes, so the padding must be a whole number of bytes.
    if (pad <= 0 || pad % 8 != 0) {
        return nullptr;
    }
    std::unique_ptr<SharedShapeBitmap> bitmap(new SharedShapeBitmap);
    bitmap->connection_ = connection;
    bitmap->size_ = size;
    // Rounds the width up to whole padding units, then turns them into bytes: a width of 100 with
    // a pad of 32 gives 4 units of 4 bytes, so 16 bytes per row.
    bitmap->stride_ = (size.width() + pad - 1) / pad * (pad / 8);
    bitmap->most_significant_first_ = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const size_t bytes = static_cast<size_t>(bitmap->stride_) * static_cast<size_t>(size.height());
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return nullptr;
    }
    void* memory = shmat(id, nullptr, 0);
    // shmat returns (void*)-1 on failure; the segment is then marked for removal so that it does
    // not outlive the process.
    if (memory == reinterpret_cast<void*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    bitmap->bits_ = static_cast<uint8_t*>(memory);
    // All bits start clear, which agrees with shown_count_ starting at 0: the window shows
    // nothing.
    std::fill_n(bitmap->bits_, bytes, uint8_t{0});
    // A round trip, once: the server may not be able to attach (it runs elsewhere). A pixmap
    // needs the segment attached for writing, although the server only reads it.
    bitmap->segment_ = xcb_generate_id(connection);
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_shm_attach_checked(connection, bitmap->segment_, static_cast<uint32_t>(id), 0));
    // Once both sides have it attached, the segment goes when the last of them lets go of it.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {
        free(error);  // NOLINT(cppcoreguidelines-no-malloc)
        // Cleared so that the destructor does not send a detach for a segment the server never
        // attached.
        bitmap->segment_ = 0;
        return nullptr;
    }
    bitmap->pixmap_ = xcb_generate_id(connection);
    error = xcb_request_check(
        connection, xcb_shm_create_pixmap_checked(
                        connection, bitmap->pixmap_, window, static_cast<uint16_t>(size.width()),
                        static_cast<uint16_t>(size.height()), 1, bitmap->segment_, 0));
    if (error != nullptr) {
        free(error);  // NOLINT(cppcoreguidelines-no-malloc)
        // Only the pixmap is cleared; segment_ stays set, so the destructor still detaches the
        // server's side.
        bitmap->pixmap_ = 0;
        return nullptr;
    }
    return bitmap;
}

SharedShapeBitmap::~SharedShapeBitmap() {
    if (pixmap_ != 0) {
        // The pixmap is freed before the detach that follows it on the same connection, and the
        // flush sends both at once.
        xcb_free_pixmap(connection_, pixmap_);
    }
    if (segment_ != 0) {
        xcb_shm_detach(connection_, segment_);
        xcb_flush(connection_);
    }
    if (bits_ != nullptr) {
        shmdt(bits_);
    }
}

// Any other format is converted to RGB32 first, so each scanline can be read as QRgb values.
SharedShapeBitmap::Change SharedShapeBitmap::write(const QImage& source, QPoint at, QRgb key) {
    const QImage image =
        (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32)
            ? source
            : source.convertToFormat(QImage::Format_RGB32);
    key &= kRgbBits;
    // Clips the image's area to the bitmap; an image placed wholly outside it leaves the area
    // empty, and no row is visited.
    const QRect area = QRect(at, image.size()) & QRect(QPoint(0, 0), size_);
    Change change;
    // Bounds start inverted (left beyond right), so they stay empty unless some pixel turns from
    // hidden to shown.
    int left = area.right() + 1;
    int right = area.left() - 1;
    int top = area.bottom() + 1;
    int bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y - at.y()));
        uint8_t* row = bits_ + static_cast<ptrdiff_t>(y) * stride_;
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool shown = (line[x - at.x()] & kRgbBits) != key;
            // Byte x/8 of the row; at x = 10 that is byte 1, with bit 0x80>>2 = 0x20 when bits run
            // most significant first, else 1<<2 = 0x04.
            uint8_t& byte = row[x >> 3];
            const auto bit = static_cast<uint8_t>(most_significant_first_ ? (0x80U >> (x & 7))
                                                                          : (1U << (x & 7)));
            const bool was = (byte & bit) != 0;
            if (shown == was) {
                continue;
            }
            change.changed = true;
            if (shown) {
                ++shown_count_;
                byte = static_cast<uint8_t>(byte | bit);
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            } else {
                // A pixel that turns hidden changes the count but not the bounds, which cover
                // newly shown pixels only.
                --shown_count_;
                byte = static_cast<uint8_t>(byte & ~bit);
            }
        }
    }
    if (left <= right) {
        change.shown = QRect(QPoint(left, top), QPoint(right, bottom));
    }
    return change;
}

unsigned int SharedShapeBitmap::apply(xcb_window_t window) const {
    // Uses the SET operation on the bounding kind at offset 0,0, so the whole current bitmap
    // replaces the old shape.
    return xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0,
                          pixmap_)
        .sequence;
}

}  // namespace velunor::qt
