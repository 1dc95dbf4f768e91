/*
 * Turns the results of a plan's assessment into plain English sentences, each returned as a new
 * string, with no state kept between calls. One set of functions speaks of a finite lot, with
 * qualities given as D of N items. The rate_ set speaks of a process or of defects per unit: it
 * takes its nouns from the model_words that words_of picks, and its qualities as text already
 * formatted. In both sets the caller has done the arithmetic and passes the outcome in as a bool,
 * which only chooses between wordings.
 */
#include "plan/explained.h"

#include "results/number_text.h"

namespace tamrel::plan_tool::explained {


std::string plan(const multiple_plan& plan) {
    if (const auto single = as_single(plan)) {
        const std::string accepted =
            single->c == 0 ? "no nonconforming item" : "at most " + count_text(single->c) + " nonconforming items";
        return "A sample of " + count_text(single->n) + " items is drawn from each lot of " + count_text(plan.N) +
               "; the lot is accepted if the sample holds " + accepted + ", else rejected.";
    }
    // Reached when as_single gives nothing. The sentence names only the largest number of stages,
    // not their sizes or acceptance numbers.
    return "Samples are drawn one after another, up to " + count_text(static_cast<std::int64_t>(plan.stages.size())) +
           "; after each, the lot is accepted if the nonconforming items found so far are at most the stage's "
           "acceptance number, rejected if they reach its rejection number, and otherwise the next sample is drawn.";
}

// D is the number of nonconforming items in a lot at the AQL, so D = 10 with N = 1000 describes a
// lot that is 1% nonconforming. The comparison with alpha is the caller's, passed in as meets.
std::string producer(const risk_point& point, std::int32_t N, bool meets) {
    return "The producer's risk is the chance that a lot as good as the AQL (" + count_text(point.D) + " of " +
           count_text(N) + " items nonconforming) is rejected all the same; the plan " +
           (meets ? "keeps it within" : "lets it exceed") + " alpha.";
}

std::string consumer(const risk_point& point, std::int32_t N, bool meets) {
    return "The consumer's risk is the chance that a lot as bad as the LTPD (" + count_text(point.D) + " of " +
           count_text(N) + " items nonconforming) is accepted all the same; the plan " +
           (meets ? "keeps it within" : "lets it exceed") + " beta.";
}

// When found is false, no lot quality reached the level, and the sentence speaks of a lot with one
// nonconforming item instead.
std::string level(std::string_view name, bool found) {
    if (name == "p95") {
        return found ? "A lot whose fraction nonconforming is at most p95 is accepted at least 95 times in 100: the "
                       "quality a producer can count on having accepted."
                     : "Not even a lot with a single nonconforming item is accepted 95 times in 100: a producer can "
                       "count on no quality being accepted that often.";
    }
    if (name == "p50") {
        return found ? "A lot at p50 is still accepted at least half the time; with one nonconforming item more, it "
                       "is rejected more often than accepted."
                     : "Even a lot with a single nonconforming item is rejected more often than accepted.";
    }
    // Every name other than p95 and p50 ends here, so a new level needs its own branch above or it
    // will be described as p10.
    return found ? "A lot worse than p10 is accepted fewer than 10 times in 100: the protection a consumer gets "
                   "against bad lots."
                 : "Even a lot with a single nonconforming item is accepted fewer than 10 times in 100.";
}

model_words words_of(quality_model model) {
    // The order follows the fields of model_words: sampled, counted, quality, one. The views point
    // at string literals, so they stay valid for the whole run.
    if (model == quality_model::defects) return {"units", "nonconformities", "nonconformities per unit", "nonconformity"};
    return {"items", "nonconforming items", "fraction nonconforming", "nonconforming item"};
}

std::string rate_plan_text(const model_words& words, const multiple_plan& plan, bool lot) {
    // plan.N is put into words only when lot is true; for a process it may be 0 and must not be
    // shown as a lot size.
    const std::string from = lot ? "each lot of " + count_text(plan.N) : std::string("each lot of the process");
    if (const auto single = as_single(plan)) {
        // The singular goes with "no" and the plural with "at most". The views are copied into
        // strings because + does not join a std::string and a std::string_view before C++26.
        const std::string accepted =
            single->c == 0 ? "no " + std::string(words.one) : "at most " + count_text(single->c) + " " + std::string(words.counted);
        return "A sample of " + count_text(single->n) + " " + std::string(words.sampled) + " is taken from " + from +
               "; the lot is accepted if the sample holds " + accepted + ", else rejected.";
    }
    return "Samples are taken one after another, up to " + count_text(static_cast<std::int64_t>(plan.stages.size())) +
           ", from " + from + "; after each, the lot is accepted if the " + std::string(words.counted) +
           " found so far are at most the stage's acceptance number, rejected if they reach its rejection number, "
           "and otherwise the next sample is taken.";
}

std::string rate_producer(std::string_view point, bool meets) {
    return "The producer's risk is the chance that a lot as good as the AQL (" + std::string(point) +
           ") is rejected all the same; the plan " + (meets ? "keeps it within" : "lets it exceed") + " alpha.";
}

std::string rate_consumer(std::string_view point, bool meets) {
    return "The consumer's risk is the chance that a lot as bad as the LTPD (" + std::string(point) +
           ") is accepted all the same; the plan " + (meets ? "keeps it within" : "lets it exceed") + " beta.";
}

// The name needs at least one character, since substr(1) throws on an empty view. Dropping the
// first letter lets p95 and u95 share a branch, while the full name still appears in the sentence.
std::string rate_level(const model_words& words, std::string_view name, bool found) {
    const std::string level(name), quality(words.quality);
    const std::string single = "a lot with a single " + std::string(words.one);
    if (!found) {
        if (name.substr(1) == "95") return "Not even " + single + " is accepted 95 times in 100.";
        if (name.substr(1) == "50") return "Even " + single + " is rejected more often than accepted.";
        // As in the found case below, what is neither 95 nor 50 is taken as the 10 level.
        return "Even " + single + " is accepted fewer than 10 times in 100.";
    }
    if (name.substr(1) == "95") {
        return "A lot whose " + quality + " is at most " + level +
               " is accepted at least 95 times in 100: the quality a producer can count on having accepted.";
    }
    if (name.substr(1) == "50") {
        return "A lot at " + level + " is still accepted at least half the time; a worse one is rejected more often "
               "than accepted.";
    }
    return "A lot worse than " + level + " is accepted fewer than 10 times in 100: the protection a consumer gets "
           "against bad lots.";
}

// Speaks of what the model counts being removed, where the lot's constant aoql speaks of items
// replaced.
std::string rate_aoql(const model_words& words) {
    return "If every rejected lot is inspected in full and its " + std::string(words.counted) +
           " removed, the outgoing quality is on average never worse than the AOQL, whatever the incoming quality.";
}

}  // namespace tamrel::plan_tool::explained
