// GDAL, which some tests compare with and the SID metadata loads, takes two mutexes of its own in both orders,
// which the thread checker reports; neither is ours. The checker looks this function up by name at start-up.
// NOLINTNEXTLINE(clang-diagnostic-reserved-identifier)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "deadlock:CPLAcquireMutex\ndeadlock:CPLCreateOrAcquireMutexEx\n";
}
