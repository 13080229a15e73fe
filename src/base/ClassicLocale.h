#pragma once

#include <clocale>

namespace Ovin {

/// Puts the calling thread, and no other, in the C locale for a scope.
class ClassicLocale {
public:
    ClassicLocale() : classic_(newlocale(LC_ALL_MASK, "C", nullptr)), previous_(uselocale(classic_)) {}
    ~ClassicLocale()
    {
        uselocale(previous_);
        if (classic_)
            freelocale(classic_);
    }
    ClassicLocale(const ClassicLocale&) = delete;
    ClassicLocale& operator=(const ClassicLocale&) = delete;

private:
    locale_t classic_;
    locale_t previous_;
};

} // namespace Ovin
