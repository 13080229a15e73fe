#pragma once

#include <cstdio>
#include <string>

// Fixed-field access to the 1024-byte records of a USGS DEM file. Record buffers hold 1025 bytes, the last a NUL.
// Readers never write into the record; writers never write a NUL into it. Nothing here keeps state.

namespace DEMFileIO {

constexpr unsigned kRecordLength = 1024;

extern const char* pszMarkerLAT;
extern const char* pszMarkerLON;
extern const char* pszMarkerSDTS1;
extern const char* pszMarkerSDTS2;

// Field readers. A null pointer or a width below 1 leaves the target untouched.
void GetString(const char* field, char* out, int width, bool trim);
void CopyBuffer(char* out, const char* in, int n);
void GetChar(const char* field, char& c);
void GetInt(const char* field, int& value, int width);
void GetDouble(const char* field, double& value, int width);
void GetFloat(const char* field, float& value, int width);
bool IsFieldNumeric(const char* field, unsigned width);
bool IsFieldBlank(const char* field, unsigned width);
/// Whether the field holds one number, in any form that `GetDouble` reads (`GetInt` for `whole`), alone between
/// spaces; false for a blank field.
bool IsFieldNumber(const char* field, int width, bool whole);
/// The field as it stands, without its surrounding spaces and with bytes that are not printable as '?', to name
/// it in a message.
std::string FieldText(const char* field, int width);
/// `GetInt` when the field is numeric; the result tells whether the field is present.
bool GetCheckedInt(const char* field, int& value, int width);

// Field writers. A number that does not fit fills its field with asterisks.
void PadBuffer(char* buf, unsigned from, unsigned to);
void CopyChars(char* out, const char* in, int n);
void PutChar(char* field, char c);
void PutString(char* field, const char* text, int width);
void PutInt(char* field, int value, int width);
/// 'F' writes Fw.d, 'E' Ew.d and any other letter Dw.d.
void PutDouble(char* field, double value, int width, int decimals, char type);
void PutFloat(char* field, float value, int width, int decimals, char type);
void PutDoubleF(char* field, double value, int width, int decimals);
/// value = mantissa * 10^exponent with 0.1 <= |mantissa| < 1; 0 and values that are not finite give exponent 0.
void SplitDouble(double value, double& mantissa, int& exponent);

// Records. A non-null stream handle selects the stream form, which this build does not carry: it always fails.
bool GetDEMRecord(void* stream, FILE* file, char* buf, bool forward, unsigned n);
/// Reads forward over line ends: leading CR and LF are dropped and a line end closes the record, whose rest
/// is blank. The end of the file pads with blanks; an I/O error or nothing but line ends gives false.
bool GetDEMRecord(FILE* file, char* buf, bool forward, unsigned n);
bool GetDEMRecord(void* stream, char* buf, bool forward, unsigned n);
/// The file's last record, trailing line ends ignored; the read position is left where it was.
bool GetLastDEMRecord(void* stream, FILE* file, char* buf, unsigned n);
bool PutDEMRecord(void* stream, FILE* file, const char* buf, unsigned n);
int FindEOL(const char* buf, unsigned n);
int FindEOLRev(const char* buf, unsigned n);
bool FindNonSpace(const char*& p, unsigned& n);

// The latitude and longitude that SDTS-derived files put into the name field.
bool IsSDTSHeader(const char* name, unsigned& latPos, unsigned& lonPos, unsigned& sdtsPos);
bool GetSDTSDegrees(const char* text, unsigned n, double& degrees);
bool GetSDTSDouble(const char* text, unsigned n, double& value, unsigned& consumed);
bool IsFloatChar(char c);
void TrimSDTSLatLon(char* text, unsigned from, unsigned to);

/// White space as the C locale knows it, whatever locale is in force.
constexpr bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace DEMFileIO
