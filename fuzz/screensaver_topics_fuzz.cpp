// Feeds arbitrary bytes to the screen-saver's topic readers: up to the first NUL byte the definition
// file, then up to the next the play list, then the topic and subtopic asked for (one per line). The
// same definition text is also read as the calendar's topics file and by the bookmarks panel. Each may
// refuse its files with an error kind, but never crash, and the display time is text or an integer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "fuzz/fuzz_workdir.h"
#include "handler/screensaver/panel_markup.h"
#include "handler/screensaver/topic_files.h"

namespace screensaver = domivo::handler::screensaver;
using domivo::fuzzing::takePart;

namespace {

void check(const screensaver::TopicStep& step) {
  if (!step.displayTime.isString() && !step.displayTime.isInt()) std::abort();
  if (!step.details.isMap()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string definition(takePart(input, '\0'));
  const std::string playList(takePart(input, '\0'));
  const std::string topic(takePart(input));
  const std::string subtopic(takePart(input));
  try {
    check(screensaver::nextTopicFromTexts(definition, playList, screensaver::kPanelName, topic, subtopic, 0));
  } catch (const std::exception&) {
  }
  try {
    const screensaver::TopicStep step =
        screensaver::nextTopicFromTopicsText(definition, topic, subtopic, 8000);
    check(step);
  } catch (const std::exception&) {
  }
  try {
    (void)screensaver::bookmarksMarkup(definition);
  } catch (const std::exception&) {
  }
  return 0;
}
