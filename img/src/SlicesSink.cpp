/*
 * Registers SlicesSink with the named factory as a configurable slice-frame sink.
 */
#include "OstrelImg/SlicesSink.h"

#include "OstrelUtil/NamedFactory.h"

OSTREL_FACTORY(SlicesSink, Ostrel::Img::SlicesSink, Ostrel::ISliceFrameSink, Ostrel::IConfigurable)
