#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/OVINException.h>
#include <ovin/pixel/DataModelAttributes.h>
#include <ovin/pixel/ImagePixel.h>
#include <ovin/runtime/HeapOperators.h>

#include <cstdint>

namespace Ovin {

class Internal;

/// A 128-bit value as four 32-bit words, word 0 first in memory.
// NOLINTNEXTLINE(clang-diagnostic-reserved-identifier): callers already name the type so; renaming it would break them
struct _OVIN_DATA128 {
    std::uint32_t words[4] = {0, 0, 0, 0};

    bool operator==(const _OVIN_DATA128& other) const = default;
};

/// A failed access through an image context. Thrown by pointer; the catcher deletes it.
class OVIN_API ImageContextException : public OVINException {
public:
    enum ExceptionType : int {
        kTileAlreadyAllocated = 0,
        kReadOnlyContext = 1,
        kOutOfBounds = 2,
        kInvalidImplementation = 3,
    };

    ImageContextException(const StringBuffer& message, ExceptionType type);
    ImageContextException(const ImageContextException& other);
    ~ImageContextException() override;
    virtual ExceptionType getExceptionType() const;

    /// Throws a new exception of `type` with its standard message.
    [[noreturn]] static void raise(ExceptionType type);

private:
    ExceptionType type_;
};

/// What an image context handle holds. Coordinates are image coordinates; an accessor of N bits takes its column
/// in units of N bits along the row.
class OVIN_API ImageContextRep {
public:
    virtual ~ImageContextRep() noexcept(false) {}

    virtual DataModelAttributes::PixelType getPixelType() const = 0;
    virtual void setOutOfBoundsBehavior(int behavior) = 0;
    virtual void setOutOfBoundsColor(ImagePixel color) = 0;
    virtual int get1(int x, int y) = 0;
    virtual unsigned char get8(int x, int y) = 0;
    virtual unsigned short get16(int x, int y) = 0;
    virtual unsigned int get32(int x, int y) = 0;
    virtual unsigned long long get64(int x, int y) = 0;
    virtual _OVIN_DATA128 get128(int x, int y) = 0;
    virtual void put1(int x, int y, int value) = 0;
    virtual void put8(int x, int y, unsigned char value) = 0;
    virtual void put16(int x, int y, unsigned short value) = 0;
    virtual void put32(int x, int y, unsigned int value) = 0;
    virtual void put64(int x, int y, unsigned long long value) = 0;
    virtual void put128(int x, int y, _OVIN_DATA128 value) = 0;
    virtual void flush() = 0;
    virtual ImagePixel getPixel(int x, int y) = 0;
    virtual void putPixel(int x, int y, ImagePixel pixel) = 0;
    virtual void getRow(int y, int x, int count, void* destination) = 0;
    virtual void putRow(int y, int x, int count, void* source) = 0;
    virtual void setRow(int y, int x, int count, ImagePixel value) = 0;
    virtual bool getTile(int tileRow, int tileColumn, unsigned char*& data) = 0;
    virtual void releaseTile() = 0;
    virtual bool putTile() = 0;
    virtual bool tileHasData(int tileRow, int tileColumn) = 0;

protected:
    ImageContextRep() = default;
    ImageContextRep(const ImageContextRep&) = default;
    ImageContextRep& operator=(const ImageContextRep&) = default;
};

/// The base of the library's contexts: they live on the library heap and carry the id their image gave them
/// (all bits set while unregistered).
class OVIN_API ImageContextImp : public ImageContextRep, public HeapOperators {
public:
    using HeapOperators::operator new;
    using HeapOperators::operator delete;

    unsigned id() const { return id_; }
    virtual void setId(unsigned id) { id_ = id; }

protected:
    unsigned id_ = ~0u;
};

/// Random access to the pixels of one region of an image: single values, pixels, runs along a row and whole
/// tiles. One thread uses a context at a time; several contexts of one image may serve several threads. Delete
/// every context before its image. Failures throw `ImageContextException*`; paging failures pass through.
///
/// Over a tiled image, a context keeps private copies of tiles. Every read, write or clear of the image, and the
/// closing of its file, first stores what its contexts open for writing have changed, from whatever thread it runs
/// on, so a caller need not flush them before it: a store through a context that was made before such a call
/// began, on any thread ordered before it, is in what the call sees. That flush waits for a call the context's
/// thread is in and keeps the next one waiting, and it never meets a context being made or deleted. Stores made
/// while the call runs may or may not be in it. A thread that holds a tile taken with `getTile` may read the
/// image meanwhile: what other contexts changed in that tile stays in their copies, out of the read, until they
/// store it later. It must not write or clear the image while it holds the tile.
class OVIN_API ImageContext {
public:
    enum Access : int { kReadOnly = 0, kReadWrite = 1 };
    /// What a read outside the region does; a new context throws.
    enum Behavior : int { kUseOutOfBoundsColor = 0, kThrowOutOfBounds = 1 };

    /// Takes `rep`.
    explicit ImageContext(ImageContextRep* rep) : rep_(rep) {}
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;
    /// Writes changed tiles back. Throws `ImageContextException*` type 3 when that fails.
    ~ImageContext() noexcept(false);

    DataModelAttributes::PixelType getPixelType() const { return rep_->getPixelType(); }
    /// Also resets the out-of-bounds colour to zero: set the colour afterwards.
    void setOutOfBoundsBehavior(Behavior behavior) { rep_->setOutOfBoundsBehavior(behavior); }
    void setOutOfBoundsColor(ImagePixel color) { rep_->setOutOfBoundsColor(color); }
    int get1(int x, int y) { return rep_->get1(x, y); }
    unsigned char get8(int x, int y) { return rep_->get8(x, y); }
    unsigned short get16(int x, int y) { return rep_->get16(x, y); }
    unsigned int get32(int x, int y) { return rep_->get32(x, y); }
    unsigned long long get64(int x, int y) { return rep_->get64(x, y); }
    _OVIN_DATA128 get128(int x, int y) { return rep_->get128(x, y); }
    /// Non-zero sets the bit.
    void put1(int x, int y, int value) { rep_->put1(x, y, value); }
    void put8(int x, int y, unsigned char value) { rep_->put8(x, y, value); }
    void put16(int x, int y, unsigned short value) { rep_->put16(x, y, value); }
    void put32(int x, int y, unsigned int value) { rep_->put32(x, y, value); }
    void put64(int x, int y, unsigned long long value) { rep_->put64(x, y, value); }
    void put128(int x, int y, _OVIN_DATA128 value) { rep_->put128(x, y, value); }
    /// Writes the changed tiles back into the image.
    void flush() { rep_->flush(); }
    ImagePixel getPixel(int x, int y) { return rep_->getPixel(x, y); }
    void putPixel(int x, int y, ImagePixel pixel) { rep_->putPixel(x, y, pixel); }
    /// `count` pixels of row `y` from column `x`, packed at `destination`.
    void getRow(int y, int x, int count, void* destination) { rep_->getRow(y, x, count, destination); }
    void putRow(int y, int x, int count, void* source) { rep_->putRow(y, x, count, source); }
    void setRow(int y, int x, int count, ImagePixel value) { rep_->setRow(y, x, count, value); }
    /// A private copy of a tile, held until `releaseTile` or `putTile`; over caller memory, the memory itself.
    bool getTile(int tileRow, int tileColumn, unsigned char*& data) { return rep_->getTile(tileRow, tileColumn, data); }
    void releaseTile() { rep_->releaseTile(); }
    /// Stores the held copy as the tile's pixels.
    bool putTile() { return rep_->putTile(); }
    bool tileHasData(int tileRow, int tileColumn) { return rep_->tileHasData(tileRow, tileColumn); }

private:
    friend class Internal;
    ImageContextRep* rep_;
};

} // namespace Ovin
