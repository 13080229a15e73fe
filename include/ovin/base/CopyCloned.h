#pragma once

namespace Ovin {

/// `Base` with the `clone()` that copies the whole of `Self`, every field, through its copy constructor. `Self`
/// derives from it in place of `Base`, and reaches `Base`'s constructors through it.
template <class Self, class Base> class CopyCloned : public Base {
public:
    using Base::Base;

    decltype(static_cast<const Base*>(nullptr)->clone()) clone() const override
    {
        return new Self(static_cast<const Self&>(*this));
    }
};

} // namespace Ovin
