#pragma once

#include <ovin/base/Export.h>

#include <mur/MurDisposable.h>
#include <mur/MurException.h>
#include <mur/MurStringCollection.h>

/// The settings that the session layer reads once at start-up from "MurOvinConfiguration.xml" beside the library.
/// Counted: `Create` gives one reference to the caller. Nothing here locks.
class OVIN_API MurOvinConfiguration : public MurDisposable {
public:
    enum MurOvinDelayLoadBehaviour : int { Disable = 0, Enable = 1, TreatAsDirectLoad = 2 };
    enum MurOvinImageCacheStrategy : int { NoCache = 0, FIFO = 1, Memory = 2 };
    enum MurOvinKeepImageFilesOpen : int { Never = 0, Always = 1, MultiResOnly = 2 };

    /// A configuration with the defaults: no caching, no delayed loading, direct loading disabled.
    static MurOvinConfiguration* Create();

    MurOvinDelayLoadBehaviour GetDelayLoadBehavior() const { return m_delayLoadBehaviour; }
    void SetDelayLoadBehavior(MurOvinDelayLoadBehaviour value) { m_delayLoadBehaviour = value; }
    MurOvinImageCacheStrategy GetImageCacheStrategy() const { return m_imageCacheStrategy; }
    void SetImageCacheStrategy(MurOvinImageCacheStrategy value) { m_imageCacheStrategy = value; }
    bool GetDisableDirectLoad() const { return m_disableDirectLoad; }
    void SetDisableDirectLoad(bool value) { m_disableDirectLoad = value; }
    /// Read from the file and kept, but nothing uses it.
    bool GetGrayInsteadBitonal() const { return m_grayInsteadBitonal; }
    void SetGrayInsteadBitonal(bool value) { m_grayInsteadBitonal = value; }
    /// Seconds an unreferenced image may stay idle in the pool.
    int GetImageCacheTimeout() const { return m_imageCacheTimeout; }
    void SetImageCacheTimeout(int value) { m_imageCacheTimeout = value; }
    /// Idle images kept (FIFO) or megabytes (Memory).
    int GetImageCacheSize() const { return m_imageCacheSize; }
    void SetImageCacheSize(int value) { m_imageCacheSize = value; }
    MurOvinKeepImageFilesOpen GetKeepImageFilesOpen() const { return m_keepImageFilesOpen; }
    void SetKeepImageFilesOpen(MurOvinKeepImageFilesOpen value) { m_keepImageFilesOpen = value; }
    /// Kilobytes for tiles in memory; 0 lets the session choose.
    int GetTileMemoryLimit() const { return m_tileMemoryLimit; }
    void SetTileMemoryLimit(int value) { m_tileMemoryLimit = value; }

    /// The configuration's own list of swap-file directories, with a reference added for the caller.
    MurStringCollection* GetSwapFileDirectories() const;

    /// Fills the fields from the configuration file. Raises `MurException*` when the file cannot be opened or
    /// is no well-formed XML; the fields read before the fault keep their new values.
    void Read();
    /// Writes the fields to the configuration file. Raises `MurException*` when it cannot.
    void Write();

protected:
    MurOvinConfiguration();
    ~MurOvinConfiguration() override;

private:
    int m_imageCacheTimeout = 0;
    int m_imageCacheSize = 0;
    int m_tileMemoryLimit = 0;
    MurStringCollection* m_swapFileDirectories;
    bool m_disableDirectLoad = true;
    bool m_grayInsteadBitonal = true;
    MurOvinKeepImageFilesOpen m_keepImageFilesOpen = Never;
    MurOvinDelayLoadBehaviour m_delayLoadBehaviour = Disable;
    MurOvinImageCacheStrategy m_imageCacheStrategy = NoCache;
};
