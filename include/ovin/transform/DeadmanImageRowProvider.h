#pragma once

#include <ovin/base/Export.h>
#include <ovin/base/Extents.h>
#include <ovin/rows/RowProviderInterface.h>

#include <memory>

namespace Ovin {

class Image;

/// The rows of an image that the provider owns: deleting the provider deletes the reader and then the image. A
/// transform that builds its result in a scratch image hands it back this way.
class OVIN_API DeadmanImageRowProvider final : public RowProviderInterface {
public:
    /// Takes `image` and reads all of it. When no reader can be made, the provider holds nothing (`isValid`
    /// false) and the image stays the caller's.
    explicit DeadmanImageRowProvider(Image* image);
    /// Takes both; `provider` reads `image`.
    DeadmanImageRowProvider(Image* image, RowProviderInterface* provider);
    ~DeadmanImageRowProvider() override;

    /// Does nothing without an image or a reader.
    void getNextRow(DataBuffer& row) override;
    /// `rowsRemaining`, `size` and `bytesPerRow` are the reader's, and are asked of a valid provider only.
    int rowsRemaining() override;
    Size size() const override;
    /// The image's model; asked of a provider with an image only.
    const DataModel* dataModel() const override;
    bool hasSpanInfo() const override { return false; }
    /// One span over the whole row; false without an image or a reader.
    bool getNextSpan(int& start, int& count) override;
    void restartSpans() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() const override;
    bool isValid() const override;

private:
    // The reader is declared last so that it goes first.
    std::unique_ptr<Image> image_;
    std::unique_ptr<RowProviderInterface> provider_;
};

} // namespace Ovin

extern "C" {
/// Writes `provider`, which it takes, into an image over caller memory whose rows are stored bottom-up, with its top
/// left pixel at `at`. Unless the image is valid and lies over caller memory and the provider is valid, does
/// nothing and leaves `provider` with the caller.
OVIN_API void bufferedImageBottomUpPaste(Ovin::Image* image, Ovin::RowProviderInterface* provider,
                                         const Ovin::Offset& at, bool transparent);
}
