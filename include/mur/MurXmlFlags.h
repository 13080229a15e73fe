#pragma once

#include <mur/MurExport.h>

/// Options handed to XML reading and writing; none are defined yet, so every value reads and writes the same.
class MUR_API MurXmlFlags {
public:
    explicit MurXmlFlags(unsigned value = 0) : m_value(value) {}
    unsigned GetValue() const { return m_value; }

private:
    unsigned m_value;
};
