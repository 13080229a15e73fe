/*
 * Holds the element names, value words and namespace texts that the XML store both writes and
 * compares against, plus the name and fallback place of the file. Changing a text here changes
 * what is written and what is recognised together, so files written earlier lose that setting on
 * reading.
 */
#pragma once

// The words of the configuration file.
namespace MurOvinGlobals {

inline constexpr const wchar_t* OvinSessionConfiguration = L"OvinSessionConfiguration";
inline constexpr const wchar_t* DelayLoadBehaviour = L"DelayLoadBehaviour";
inline constexpr const wchar_t* Disable = L"Disable";
inline constexpr const wchar_t* Enable = L"Enable";
inline constexpr const wchar_t* TreatAsDirectLoad = L"TreatAsDirectLoad";
inline constexpr const wchar_t* ImageCacheStrategy = L"ImageCacheStrategy";
inline constexpr const wchar_t* NoCache = L"NoCache";
inline constexpr const wchar_t* FIFO = L"FIFO";
inline constexpr const wchar_t* Memory = L"Memory";
inline constexpr const wchar_t* DisableDirectLoad = L"DisableDirectLoad";
// Written in lower case; reading ignores case, so "True" is accepted too.
inline constexpr const wchar_t* True = L"true";
inline constexpr const wchar_t* False = L"false";
inline constexpr const wchar_t* GrayInsteadBitonal = L"GrayInsteadBitonal";
inline constexpr const wchar_t* ImageCacheTimeout = L"ImageCacheTimeout";
inline constexpr const wchar_t* ImageCacheSize = L"ImageCacheSize";
inline constexpr const wchar_t* KeepImageFilesOpen = L"KeepImageFilesOpen";
inline constexpr const wchar_t* Never = L"Never";
inline constexpr const wchar_t* Always = L"Always";
inline constexpr const wchar_t* MultiResOnly = L"MultiResOnly";
inline constexpr const wchar_t* SwapFileDirectories = L"SwapFileDirectories";
// Joins the directories on writing and splits them on reading.
inline constexpr const wchar_t* SwapFileDirectoriesDelimiter = L";";
inline constexpr const wchar_t* TileMemoryLimit = L"TileMemoryLimit";

// These pairs become attributes of the root element on writing; the store's element callbacks do
// not look at them on reading.
inline constexpr const wchar_t* XMLNS_Name = L"xmlns";
inline constexpr const wchar_t* XMLNS_Value = L"urn:ovin:mur-ovin-session";
inline constexpr const wchar_t* XMLNS_XS_Name = L"xmlns:xs";
inline constexpr const wchar_t* XMLNS_XS_Value = L"http://www.w3.org/2001/XMLSchema";
inline constexpr const wchar_t* XMLNS_XSI_Name = L"xmlns:xsi";
inline constexpr const wchar_t* XMLNS_XSI_Value = L"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const wchar_t* XSI_SCHEMALOCATION_Name = L"xsi:schemaLocation";
inline constexpr const wchar_t* XSI_SCHEMALOCATION_Value = L"urn:ovin:mur-ovin-session MurOvinSession.xsd";

// Narrow text, unlike the words above, because it is appended to paths handed to `stat` before the
// result is widened. The directory below keeps its final slash because the name follows it
// directly.
inline constexpr const char* ConfigurationFileName = "MurOvinConfiguration.xml";
/// Where the configuration is looked for when it is not beside the library.
inline constexpr const char* FallbackConfigurationDirectory = "/usr/local/mur-3.0.0/lib/";

} // namespace MurOvinGlobals
