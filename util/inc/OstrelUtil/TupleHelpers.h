#pragma once

#include "OstrelUtil/Type.h"

#include <boost/any.hpp>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Ostrel {

template <typename Tuple>
struct tuple_helper;

template <typename... Types>
struct tuple_helper<std::tuple<Types...>> {
    template <template <typename> class Wrapper>
    using WrappedConst = std::tuple<Wrapper<const Types>...>;

    static std::vector<std::string> type_names() { return {encoded_name<Types>()...}; }

    /// Element i of the tuple from `anyv[i]`, which must exist and hold exactly that element's type.
    static std::tuple<Types...> from_any(const std::vector<boost::any>& anyv)
    {
        return [&]<size_t... Index>(std::index_sequence<Index...>)
        {
            return std::tuple<Types...>{boost::any_cast<Types>(anyv.at(Index))...};
        }
        (std::index_sequence_for<Types...>{});
    }
};

} // namespace Ostrel
