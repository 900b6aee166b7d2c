// The screen-saver's topic files and the next-topic rule.
//
// The definition file (Panel / Topic / Subtopic elements) says what each topic shows and for how long;
// the play-list file (Item elements of one PlayLists) puts the topics in order. Both are fetched from
// the maker's server (setting screenSaverServerUrl) when either is missing or the definition file is
// older than 12 hours; with no server configured nothing is fetched. The fetch runs on the feeds'
// refresh worker (feeds/feed_refresher.h): the request that finds the files stale is answered from the
// files as they are, and a later request sees the new ones. A configured file that does not exist is
// read from the executable's bundled default of the same name under prefs/.
//
// The calendar handler's older panel entry works from a third file, the topics file: the same elements
// with a Next in every Topic, no play list and no fetch.
//
// Thread rule: none of these functions keeps state; the files are read and replaced without locks
// (requests are served one at a time).
#pragma once

#include <string>
#include <string_view>

#include "base/failure.h"
#include "base/value.h"
#include "conf/config.h"
#include "handler/screensaver/feeds/feed_refresher.h"

namespace domivo::handler::screensaver {

// The panel every request works on.
inline constexpr const char* kPanelName = "TopRightPanel";
// Age after which the definition file is fetched again.
inline constexpr double kTopicFilesMaxAgeSeconds = 12 * 60 * 60;

// What the next-topic rule answers.
struct TopicStep {
  std::string nextTopic;
  std::string nextSubtopic;
  // The Duration text of the current topic (or of its matched subtopic) as it stands in the file, or
  // the fallback integer when neither gave one.
  Value displayTime;
  // Title, Type, Ddtr, Duration, Data of the current topic; an empty map when it was not found.
  Value details;
};

// The text of a configured file; when it does not exist, the bundled default prefs/<bundledName>.
// IOError when neither exists.
std::string readPrefsFile(const std::string& path, std::string_view bundledName);

// Whether the files are to be fetched: a server is configured, and either file is missing or the
// definition file is older than kTopicFilesMaxAgeSeconds.
bool topicFilesStale(const conf::Config& config);

// Fetches the definition file, then the play list, from config.screenSaverServerUrl within deadline.
// A failed download is reported to console and leaves its file as it was; a failed first download
// skips the second.
void fetchTopicFiles(const conf::Config& config, const FailureSink& console, const feeds::Deadline& deadline);

// When the files are stale, asks the refresh worker for fetchTopicFiles; never waits for it. console
// is called on the worker.
void refreshTopicFiles(const conf::Config& config, const FailureSink& console);

// The next-topic rule over the texts of a definition file and a play list. fallbackMs of 0 or less
// becomes 20000. Throws for unreadable XML, an empty play list, or an element read without text.
TopicStep nextTopicFromTexts(const std::string& definitionXml, const std::string& playListXml,
                             std::string_view panelId, const std::string& topic, const std::string& subtopic,
                             int64_t fallbackMs);

// refreshTopicFiles, then the rule over the configured files as they are.
TopicStep nextTopicFromFiles(const conf::Config& config, std::string_view panelId, const std::string& topic,
                             const std::string& subtopic, int64_t fallbackMs, const FailureSink& console);

// The calendar's rule over the topics file text: the next topic is the matched Topic's Next (the last
// Topic's Next when none matches); the display time stays fallbackMs unless a subtopic matches.
TopicStep nextTopicFromTopicsText(const std::string& topicsXml, const std::string& topic,
                                  const std::string& subtopic, int64_t fallbackMs);

}  // namespace domivo::handler::screensaver
