#pragma once

#include <ovin/rows/RowProviderInterface.h>

namespace Ovin {

/// A row provider whose every row is one run of data, as the composers' rows are.
class WholeRows : public RowProviderInterface {
public:
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& count) override
    {
        start = 0;
        count = size().width;
        return true;
    }
    void restartSpans() override {}
    int numSpans() override { return 1; }
};

} // namespace Ovin
