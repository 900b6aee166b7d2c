/*
 * Answers which topic and subtopic a screen-saver panel shows next, for how long and with what
 * details, by looking the current ones up in XML texts. nextTopicFromFiles first asks for a
 * refresh of stale files in the background, then reads both files and hands their texts to
 * nextTopicFromTexts; nextTopicFromTopicsText applies a similar rule to a single text. Both rules
 * parse into local documents and copy what they need into a TopicStep, so the answer outlives the
 * parsed trees.
 */
#include "handler/screensaver/topic_files.h"

#include <filesystem>
#include <pugixml.hpp>

#include "base/bundled_files.h"
#include "base/errors.h"
#include "handler/screensaver/feeds/feed_fetch.h"
#include "handler/screensaver/feeds/feed_refresher.h"
#include "handler/screensaver/xml_lookup.h"

namespace domivo::handler::screensaver {
namespace {

constexpr const char* kDefinitionPath = "/screensaver/screenSaver.xml";
constexpr const char* kPlayListPath = "/screensaver/playlist.xml";
constexpr int64_t kDefaultDisplayMs = 20000;
constexpr const char* kRefreshKey = "topic files";

constexpr const char* kDetailFields[] = {"Title", "Type", "Ddtr", "Duration", "Data"};

// childText takes the first element of a name at any depth and throws when there is none or it has
// no text. A Topic therefore needs all five fields, and its own must stand before those of its
// Subtopics.
Value detailsOf(pugi::xml_node topic) {
  Value details = Value::newMap();
  for (const char* field : kDetailFields) details.asMap()->set(field, childText(topic, field));
  return details;
}

// The first Panel whose Name is panelId, or an empty node.
pugi::xml_node panelNamed(const pugi::xml_document& doc, std::string_view panelId) {
  for (pugi::xml_node panel : descendants(doc, "Panel")) {
    if (childText(panel, "Name") == panelId) return panel;
  }
  return {};
}

// Applies the subtopic step: the first Subtopic of topic whose ID is subtopic gives the next subtopic
// and its own display time.
void applySubtopic(pugi::xml_node topic, const std::string& subtopic, TopicStep& step) {
  // Without a match the step keeps what it held, so callers set displayTime before this runs.
  for (pugi::xml_node sub : descendants(topic, "Subtopic")) {
    if (childText(sub, "ID") == subtopic) {
      step.nextSubtopic = childText(sub, "Next");
      step.displayTime = childText(sub, "Duration");
      return;
    }
  }
}

}  // namespace

std::string readPrefsFile(const std::string& path, std::string_view bundledName) {
  return runtime::readFileOrBundled(path, "prefs/" + std::string(bundledName));
}

bool topicFilesStale(const conf::Config& config) {
  if (config.screenSaverServerUrl.empty()) return false;
  std::optional<double> definitionAge = feeds::fileAgeSeconds(config.screenSaverFile);
  // The test for a missing definition file comes first because the age is dereferenced last. An
  // age of exactly 43200 seconds still counts as fresh.
  return !definitionAge || !feeds::fileAgeSeconds(config.playListFile) ||
         *definitionAge > kTopicFilesMaxAgeSeconds;
}

void fetchTopicFiles(const conf::Config& config, const FailureSink& console,
                     const feeds::Deadline& deadline) {
  try {
    feeds::fetchToFile(config.screenSaverServerUrl + kDefinitionPath, config.screenSaverFile,
                       deadline.limits());
    feeds::fetchToFile(config.screenSaverServerUrl + kPlayListPath, config.playListFile, deadline.limits());
  } catch (const std::exception& e) {
    console(describe(e));
  }
}

void refreshTopicFiles(const conf::Config& config, const FailureSink& console) {
  if (!topicFilesStale(config)) return;
  // The job holds its own copies of config and console, as it can run after this call has
  // returned.
  feeds::refresher().request(kRefreshKey, [config, console](const feeds::Deadline& deadline) {
    // Looked at again: a refresh queued twice over a slow fetch finds the files new.
    if (topicFilesStale(config)) fetchTopicFiles(config, console, deadline);
  });
}

TopicStep nextTopicFromTexts(const std::string& definitionXml, const std::string& playListXml,
                             std::string_view panelId, const std::string& topic, const std::string& subtopic,
                             int64_t fallbackMs) {
  TopicStep step;
  step.displayTime = fallbackMs <= 0 ? kDefaultDisplayMs : fallbackMs;
  step.details = Value::newMap();

  pugi::xml_document definition;
  pugi::xml_document playList;
  parseXml(definition, definitionXml, "definition file");
  parseXml(playList, playListXml, "play-list file");

  std::vector<pugi::xml_node> items = descendants(playList, "Item");
  if (items.empty()) throw IndexError("list index out of range");
  // The first Item is the answer unless a match has a successor, which makes the list wrap: with
  // Items A, B, C, topic B gives C, while C and an unlisted X both give A. For a topic listed
  // twice, its first place counts.
  step.nextTopic = textOf(items.front());
  for (size_t i = 0; i < items.size(); ++i) {
    if (textOf(items[i]) == topic) {
      if (i + 1 < items.size()) step.nextTopic = textOf(items[i + 1]);
      break;
    }
  }

  pugi::xml_node panel = panelNamed(definition, panelId);
  // An unknown panel still advances through the play list, with empty details and the fallback
  // time.
  if (!panel) return step;
  for (pugi::xml_node candidate : descendants(panel, "Topic")) {
    // An empty topic takes the panel's first Topic without reading its ID.
    if (!topic.empty() && childText(candidate, "ID") != topic) continue;
    step.details = detailsOf(candidate);
    // Must come before applySubtopic, whose match overrides it: a Topic Duration of 30000 and a
    // matched Subtopic's 5000 give the text "5000".
    step.displayTime = childText(candidate, "Duration");
    applySubtopic(candidate, subtopic, step);
    break;
  }
  return step;
}

TopicStep nextTopicFromFiles(const conf::Config& config, std::string_view panelId, const std::string& topic,
                             const std::string& subtopic, int64_t fallbackMs, const FailureSink& console) {
  refreshTopicFiles(config, console);
  return nextTopicFromTexts(readPrefsFile(config.screenSaverFile, "screenSaver.xml"),
                            readPrefsFile(config.playListFile, "playlist.xml"), panelId, topic, subtopic,
                            fallbackMs);
}

TopicStep nextTopicFromTopicsText(const std::string& topicsXml, const std::string& topic,
                                  const std::string& subtopic, int64_t fallbackMs) {
  TopicStep step;
  step.displayTime = fallbackMs <= 0 ? kDefaultDisplayMs : fallbackMs;
  step.details = Value::newMap();
  pugi::xml_document doc;
  parseXml(doc, topicsXml, "topics file");
  pugi::xml_node panel = panelNamed(doc, kPanelName);
  // Here the next topic comes from the panel alone, so a missing panel is an error.
  if (!panel) throw IndexError("no panel named " + std::string(kPanelName));
  for (pugi::xml_node candidate : descendants(panel, "Topic")) {
    // Set before the ID is compared, so the last Next read remains when nothing matches: if Topics
    // 1, 2, 3 have Next 2, 3, 1, topic 2 gives 3 and topic 9 gives 1.
    step.nextTopic = childText(candidate, "Next");
    if (childText(candidate, "ID") != topic) continue;
    step.details = detailsOf(candidate);
    applySubtopic(candidate, subtopic, step);
    break;
  }
  return step;
}

}  // namespace domivo::handler::screensaver
