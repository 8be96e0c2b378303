/*
 * A freshly built processor must expose exactly twenty-one parameters.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Processor, HasTwentyOneParameters)
{
    QuarimelAudioProcessor processor;
    EXPECT_EQ (processor.getParameters().size(), 21);
}
