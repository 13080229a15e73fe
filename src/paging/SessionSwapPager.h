#pragma once

namespace Ovin {

class FileSpecifier;
class RunTimeInterface;
class SessionPagerInterface;

/// The swap pager and job manager as the session holds them, over `runTime`, with `pageFile` as the first swap
/// file. A `limit` above 0 is handed to the volume, which keeps the size it was made with. Throws the session's
/// `FileIOException*` "Unable to create temporary file" when the first swap file cannot be made. The caller owns
/// the result; deleting it ends the pager and the job manager.
SessionPagerInterface* newSessionSwapPager(RunTimeInterface* runTime, const FileSpecifier& pageFile, long long limit);

} // namespace Ovin
