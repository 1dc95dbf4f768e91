// The parts of a term's anchor that every accurate law shares.
#include "math/accurate/tail_sum.h"

#include <cstdlib>

namespace tamrel::tail_sums {

namespace {

// s(k) = ln k! - (k + 1/2) ln k + k - 1/2 ln(2 pi) for k = 1 ... 100, computed
// with 50 decimal digits (Python's decimal module, ln k! as the sum of ln j).
constexpr extended remainders[100] = {
    8.106146679532725821967026E-2L, 4.134069595540929409382208E-2L,
    2.767792568499833914878929E-2L, 2.079067210376509311152277E-2L,
    1.664469118982119216319487E-2L, 1.387612882307074799874573E-2L,
    1.189670994589177009505572E-2L, 1.041126526197209649747857E-2L,
    9.255462182712732917728637E-3L, 8.330563433362871256469319E-3L,
    7.573675487951840794972024E-3L, 6.942840107209529865664153E-3L,
    6.408994188004207068439631E-3L, 5.951370112758847735624416E-3L,
    5.554733551962801371038690E-3L, 5.207655919609640440717997E-3L,
    4.901395948434737860716818E-3L, 4.629153749334028592427213E-3L,
    4.385560249232324268287736E-3L, 4.166319691996922457462923E-3L,
    3.967954218640859617287637E-3L, 3.787618068444434577866677E-3L,
    3.622960224683094707381198E-3L, 3.472021382978766962945115E-3L,
    3.333155636728092875807019E-3L, 3.204970228055038011184157E-3L,
    3.086278682608777063256241E-3L, 2.976063983550408826021163E-3L,
    2.873449362352466387552351E-3L, 2.777674929752693603594904E-3L,
    2.688078828531142867802099E-3L, 2.604081919251656422419193E-3L,
    2.525175249756784364002446E-3L, 2.450909735438118343141977E-3L,
    2.380887608234111985727839E-3L, 2.314755290514683866814115E-3L,
    2.252197424337523742169285E-3L, 2.192931843287834061023698E-3L,
    2.136705317752500195808380E-3L, 2.083289938302421748749125E-3L,
    2.032480028256630669288270E-3L, 1.984089497245795550019025E-3L,
    1.937949563995799461991535E-3L, 1.893906789600634536900658E-3L,
    1.851821372993179516432272E-3L, 1.811565668719630626983120E-3L,
    1.773022893912853868077303E-3L, 1.736085996876597314982286E-3L,
    1.700656664196061708191726E-3L, 1.666644446983365509949325E-3L,
    1.633965989907857695481447E-3L, 1.602544349176320672132218E-3L,
    1.572308387716159704965855E-3L, 1.543192237554763675285769E-3L,
    1.515134820843602919723965E-3L, 1.488079422197137383510052E-3L,
    1.461973306045267715378856E-3L, 1.436767373567118932068468E-3L,
    1.412415854510449022614604E-3L, 1.388876029827013264717463E-3L,
    1.366107981587896049039896E-3L, 1.344074367099040456088328E-3L,
    1.322740214528256115665122E-3L, 1.302072737691049536271145E-3L,
    1.282041167932156806185175E-3L, 1.262616601289715384777593E-3L,
    1.243771859345481473982102E-3L, 1.225481362352321033918753E-3L,
    1.207721013393527450973009E-3L, 1.190468092470846417417016E-3L,
    1.173701159542375886638442E-3L, 1.157399965640261426278584E-3L,
    1.141545371293452806932190E-3L, 1.126119271564537855340464E-3L,
    1.111104527083370403350203E-3L, 1.096484900525182775403460E-3L,
    1.082244998038253004347995E-3L, 1.068370215176956357540908E-3L,
    1.054846686941007759552698E-3L, 1.041661241561619068541631E-3L,
    1.028801357710777509444776E-3L, 1.016255124841439713759211E-3L,
    1.004011206394598916929085E-3L, 9.920588056343286411640862E-4L,
    9.803876338943896040830856E-4L, 9.689878810401172028346289E-4L,
    9.578501879673551525467463E-4L, 9.469656209764033293128540E-4L,
    9.363256478735119597724018E-4L, 9.259221156655620451306884E-4L,
    9.157472297253833377084770E-4L, 9.057935343158172002230678E-4L,
    8.960538943702565049180445E-4L, 8.865214784360980671210614E-4L,
    8.771897426954219505455294E-4L, 8.680524159843522109234754E-4L,
    8.591034857390314029509476E-4L, 8.503371848020240593922501E-4L,
    8.417479790283124464925688E-4L, 8.333305556349146833812417E-4L,
};

// (x - mu) v + 2x (v^3/3 + v^5/5 + ...) for |v| < 1/10: at most a dozen terms.
extended near_series(std::int64_t x, extended gap, extended v) {
    const extended v2 = v * v;
    extended s = gap * v;
    extended e = 2 * static_cast<extended>(x) * v;
    for (int j = 3;; j += 2) {  // |v| < 1/10: at most a dozen terms
        e *= v2;
        const extended next = s + e / j;
        if (next == s) break;
        s = next;
    }
    return s;
}

}  // namespace

extended stirling_remainder(std::int64_t k) {
    if (k <= 100) return remainders[k - 1];
    // 1/(12k) - 1/(360k^3) + 1/(1260k^5) - 1/(1680k^7) + 1/(1188k^9); the
    // next term, 691/(360360 k^11), is below 2e-25 from k = 101 on.
    const extended r = 1.0L / static_cast<extended>(k), r2 = r * r;
    return r * (1.0L / 12 - r2 * (1.0L / 360 - r2 * (1.0L / 1260 - r2 * (1.0L / 1680 - r2 * (1.0L / 1188)))));
}

// bd0(x, mu) = x ln(x / mu) + mu - x for mu = P / N, P and x N exact in 64 bits.
// Near x = mu as the series (x - mu) v + 2x (v^3/3 + v^5/5 + ...) in
// v = (x - mu) / (x + mu), whose terms all have the sign of the result.
extended deviance(std::int64_t x, std::int64_t P, std::int64_t N) {
    if (x == 0) return static_cast<extended>(P) / static_cast<extended>(N);
    const std::int64_t xN = x * N;
    const std::int64_t difference = xN - P, total = xN + P;
    const extended gap = static_cast<extended>(difference) / static_cast<extended>(N);  // x - mu
    if (10 * static_cast<extended>(std::llabs(difference)) < static_cast<extended>(total)) {
        const extended v = static_cast<extended>(difference) / static_cast<extended>(total);
        return near_series(x, gap, v);
    }
    // Far from mu the two parts differ by a factor of at least about 1.1.
    return static_cast<extended>(x) * std::log(static_cast<extended>(xN) / static_cast<extended>(P)) - gap;
}

// The same series near mu, from the gap as given; far from it the two parts
// of the definition differ by a factor of at least about 1.1.
extended deviance_of_gap(std::int64_t x, extended mu, extended gap) {
    if (x == 0) return mu;
    const extended total = static_cast<extended>(x) + mu;
    if (10 * std::fabs(gap) < total) {
        const extended v = gap / total;
        return near_series(x, gap, v);
    }
    return static_cast<extended>(x) * std::log(static_cast<extended>(x) / mu) - gap;
}

}  // namespace tamrel::tail_sums
