/*
 * Checks how the next topic, the next subtopic and the display time are worked out from XML texts.
 * There are two rules: one takes the order from a play list and the details from a definition
 * file, the other follows the Next element inside a single topics file. Both return a TopicStep
 * and take a fallback time for when the files supply none. Times read from a file stay strings
 * while the fallback is a number, and the tests hold the code to that difference.
 */
#include "handler/screensaver/topic_files.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace domivo::handler::screensaver {
namespace {

// The topic weather is in both panels with different titles and times, so a search that ignored
// the panel would be noticed. Its two subtopics point at each other and have their own durations.
const std::string kDefinition = R"(<?xml version="1.0"?>
<ScreenSaver>
  <Panel><Name>LeftPanel</Name>
    <Topic><ID>weather</ID><Title>Left weather</Title><Type>T</Type><Ddtr>0</Ddtr><Duration>111</Duration><Data>None</Data></Topic>
  </Panel>
  <Panel><Name>TopRightPanel</Name>
    <Topic><ID>album1</ID><Title>Album</Title><Type>ALBUM</Type><Ddtr>0</Ddtr><Duration>20000</Duration><Data>None</Data></Topic>
    <Topic><ID>weather</ID><Title>Weather</Title><Type>HTML</Type><Ddtr>0</Ddtr><Duration>30000</Duration><Data>01581</Data>
      <Subtopic><ID>radar</ID><Ddtr>0</Ddtr><Next>satellite</Next><Duration>5000</Duration></Subtopic>
      <Subtopic><ID>satellite</ID><Ddtr>0</Ddtr><Next>radar</Next><Duration>7000</Duration></Subtopic>
    </Topic>
    <Topic><ID>tv</ID><Title>TV</Title><Type>HTML</Type><Ddtr>0</Ddtr><Duration>9000</Duration><Data>x</Data></Topic>
  </Panel>
</ScreenSaver>)";

const std::string kPlayList = "<PlayLists><Item>album1</Item><Item>weather</Item><Item>tv</Item></PlayLists>";

// displayTime is a Value and not a string because its type is part of what is expected: "20000"
// comes from the file, 20000 from the fallback.
struct NextCase {
  const char* topic;
  const char* subtopic;
  const char* nextTopic;
  const char* nextSubtopic;
  Value displayTime;
  const char* title;  // nullptr: the topic is not in the definition file
};

// Topic and subtopic move on independently. For weather with radar the play list gives tv, the
// subtopic's Next gives satellite, and the time is radar's 5000 instead of the topic's 30000. An
// unknown subtopic falls back to the topic's own time and an empty next subtopic.
TEST(NextTopicRule, FollowsThePlayListAndReadsTheCurrentTopic) {
  const NextCase cases[] = {
      {"album1", "", "weather", "", "20000", "Album"},
      {"weather", "", "tv", "", "30000", "Weather"},
      {"tv", "", "album1", "", "9000", "TV"},                      // last item wraps around
      {"html9", "", "album1", "", 20000, nullptr},                 // not in the list nor the file
      {"", "", "album1", "", "20000", "Album"},                    // empty: the first topic's details
      {"weather", "radar", "tv", "satellite", "5000", "Weather"},  // the subtopic's own time
      {"weather", "satellite", "tv", "radar", "7000", "Weather"},
      {"weather", "snow", "tv", "", "30000", "Weather"},  // unknown subtopic
  };
  for (const NextCase& c : cases) {
    SCOPED_TRACE(std::string(c.topic) + "/" + c.subtopic);
    // The fallback passed here is 0, yet html9 is expected to show for 20000, so a zero is
    // replaced by that default.
    TopicStep step = nextTopicFromTexts(kDefinition, kPlayList, kPanelName, c.topic, c.subtopic, 0);
    EXPECT_EQ(step.nextTopic, c.nextTopic);
    EXPECT_EQ(step.nextSubtopic, c.nextSubtopic);
    EXPECT_EQ(step.displayTime, c.displayTime);
    // Compares the types as well, whatever equality makes of a string and a number with the same
    // digits.
    EXPECT_EQ(step.displayTime.isString(), c.displayTime.isString());
    if (c.title == nullptr) {
      EXPECT_TRUE(step.details.asMap()->empty());
    } else {
      EXPECT_EQ(step.details.asMap()->get(Value("Title")), Value(c.title));
      // Five entries are expected for weather too, so its subtopics do not add to the details.
      EXPECT_EQ(step.details.asMap()->size(), 5u);
    }
  }
}

// The left panel's weather has no subtopics, so radar is unknown there even though the other panel
// defines it. With an unknown panel nothing matches, and the given 4321 is kept because it is
// positive.
TEST(NextTopicRule, UsesOnlyTheNamedPanelAndKeepsAPositiveFallback) {
  TopicStep left = nextTopicFromTexts(kDefinition, kPlayList, "LeftPanel", "weather", "radar", 4321);
  EXPECT_EQ(left.details.asMap()->get(Value("Title")), Value("Left weather"));
  EXPECT_EQ(left.nextSubtopic, "");
  TopicStep none = nextTopicFromTexts(kDefinition, kPlayList, "NoPanel", "weather", "", 4321);
  EXPECT_EQ(none.displayTime, Value(4321));
  EXPECT_TRUE(none.details.asMap()->empty());
}

// Each case breaks one text and keeps the other valid. An empty current topic is used, which makes
// the code need a first play list item and the details of a topic.
TEST(NextTopicRule, FailsOnBrokenFiles) {
  struct Broken {
    std::string definition;
    std::string playList;
  };
  const Broken cases[] = {
      {kDefinition, "<PlayLists></PlayLists>"},         // no item
      {kDefinition, "<PlayLists><Item/></PlayLists>"},  // item without text
      {kDefinition, "<PlayLists><Item>a</Item>"},       // not well-formed
      {"<Panel><Name>TopRightPanel</Name><Topic><ID>a</ID></Topic></Panel>",
       kPlayList},  // topic missing Title
  };
  for (const Broken& c : cases) {
    EXPECT_ANY_THROW(nextTopicFromTexts(c.definition, c.playList, kPanelName, "", "", 0)) << c.playList;
  }
}

// The Next elements form a ring from photo to tv to earthlight and back. The topic durations 1, 2
// and 3 are unlike any expected time, so using one by mistake would show.
const std::string kTopics = R"(<Topics><Panel><Name>TopRightPanel</Name>
  <Topic><ID>photo</ID><Title>Photos</Title><Type>P</Type><Ddtr>0</Ddtr><Duration>1</Duration><Data>x</Data><Next>tv</Next></Topic>
  <Topic><ID>tv</ID><Title>TV</Title><Type>P</Type><Ddtr>0</Ddtr><Duration>2</Duration><Data>x</Data><Next>earthlight</Next>
    <Subtopic><ID>a</ID><Ddtr>0</Ddtr><Next>b</Next><Duration>777</Duration></Subtopic></Topic>
  <Topic><ID>earthlight</ID><Title>Earth</Title><Type>P</Type><Ddtr>0</Ddtr><Duration>3</Duration><Data>x</Data><Next>photo</Next></Topic>
</Panel></Topics>)";

// The play list has no part in this rule. For tv with subtopic a, the topic's Next gives
// earthlight, the subtopic's gives b, and its 777 replaces the fallback. Without a match the
// search ends on earthlight, whose Next is photo.
TEST(TopicsFileRule, NextComesFromTheMatchedTopic) {
  struct Case {
    const char* topic;
    const char* subtopic;
    const char* next;
    const char* nextSub;
    Value display;
  };
  const Case cases[] = {
      {"photo", "", "tv", "", 20000},         // the topic's Duration is not used
      {"tv", "a", "earthlight", "b", "777"},  // a matched subtopic's is
      {"earthlight", "", "photo", "", 20000},
      {"missing", "", "photo", "", 20000},  // no match: the last topic's Next
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    TopicStep step = nextTopicFromTopicsText(kTopics, c.topic, c.subtopic, 20000);
    EXPECT_EQ(step.nextTopic, c.next);
    EXPECT_EQ(step.nextSubtopic, c.nextSub);
    EXPECT_EQ(step.displayTime, c.display);
  }
}

}  // namespace
}  // namespace domivo::handler::screensaver
