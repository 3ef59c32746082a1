/*
 * Raises errors and checks what reaches the handler: the formatted text, the stack trace, and the
 * class, which an unrelated sibling handler must not catch. A format that does not match its
 * values has to surface as a boost::io error.
 */
#include "OstrelUtil/Exceptions.h"

#include <boost/exception/get_error_info.hpp>
#include <gmock/gmock.h>

using namespace Ostrel;
using testing::AllOf;
using testing::HasSubstr;

namespace {

TEST(Exceptions, CarryTheMessageThePlaceAndTheStack)
{
    try {
        raise<ValueError>("%d%% of %s", 8, 'u');
    } catch (const TypeError&) {
        FAIL() << "caught as a sibling class";
    } catch (const Exception& error) {
        EXPECT_EQ(errstr(error), "8% of u");
        EXPECT_NE(boost::get_error_info<stack_traced_t>(error), nullptr);
        EXPECT_THAT(error.what(),
                    AllOf(HasSubstr("8% of u"), HasSubstr("Exceptions.h"), HasSubstr("ValueError")));
    }
    EXPECT_NE(RuntimeError().what(), nullptr);
    EXPECT_EQ(errstr(std::out_of_range("plain")), "plain");
}

TEST(Exceptions, AFormatThatDoesNotFitItsValuesIsAnErrorOfItsOwn)
{
    EXPECT_THROW(raise<ValueError>("%d"), boost::io::too_few_args);
    EXPECT_THROW(String::format("none", 1), boost::io::too_many_args);
    EXPECT_EQ(String::with_ident("blobs-%02d.json", 3), "blobs-03.json");
    // Unlike format, with_ident takes a pattern without a place for the number and returns it
    // unchanged.
    EXPECT_EQ(String::with_ident("blobs.json", 3), "blobs.json");
}

} // namespace
