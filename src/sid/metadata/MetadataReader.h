#pragma once

#include "sid/metadata/Metadata.h"
#include "sid/support/IOStream.h"

namespace Sid {

/// Fills a database from some stored form.
class MetadataReader {
public:
    explicit MetadataReader(MetadataDatabase& database) : database_(database) {}
    virtual ~MetadataReader() = default;
    virtual Status read() = 0;

protected:
    MetadataDatabase& database_;
};

/// Reads the classical metadata block: a 4-byte header, then self-describing big-endian records up to an
/// empty key or "IMAGE::EOM". Records replace those of the same name.
class MetadataClassicalReader final : public MetadataReader {
public:
    MetadataClassicalReader(MetadataDatabase& database, IOStreamInf& stream) : MetadataReader(database), stream_(stream)
    {}

    /// Reads from the stream's position, never seeking; 50505 for a damaged or truncated block. Records
    /// stored before a failure stay.
    Status read() override;

private:
    IOStreamInf& stream_;
};

} // namespace Sid
