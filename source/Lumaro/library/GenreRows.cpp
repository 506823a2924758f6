/*
 * Holds the built-in music and movie genres and loads them into a GenreTable. A genre row pairs a
 * display name with an id and a comma-separated list of words; a keyword row maps one further word
 * to the id of a music genre. The id is what ties the two music tables together, so changing one
 * in kMusicGenres means changing its keyword rows as well. Music gets both tables, movies the
 * genre rows alone. The rows are constants passed on as whole arrays, so a new row needs no count
 * changed here.
 */
#include "Lumaro/library/GenreTable.h"

namespace {

// The words in the third column are lower case and split by commas without spaces, so a space
// belongs to the word: "hard rock,metal" is the two words "hard rock" and "metal". Several are
// shorter than the name, such as "blue" for Blues and "child" for Children's Music, and others add
// a spelling, as "hiphop,hip-hop" does. Ids are texts, not numbers, and must stay unique within
// the table for a keyword to point at one genre. The rows are in alphabetical order of their
// names.
constexpr GenreTable::GenreRow kMusicGenres[] = {
    {L"Alternative Rock", L"30", L"alternative"},
    {L"Blues", L"31", L"blue"},
    {L"Broadway & Vocalists", L"265640", L"broadway,vocalist"},
    {L"Children's Music", L"173425", L"child"},
    {L"Christian & Gospel", L"173429", L"christian,gospel"},
    {L"Classic Rock", L"67204", L"classic rock"},
    {L"Classical", L"85", L"classical"},
    {L"Country", L"16", L"country"},
    {L"Dance & DJ", L"7", L"dance,electronic"},
    {L"Folk", L"32", L"folk"},
    {L"Hard Rock & Metal", L"67207", L"hard rock,metal"},
    {L"International", L"33", L"international"},
    {L"Jazz", L"34", L"jazz"},
    {L"Latin Music", L"289122", L"latin"},
    {L"New Age", L"36", L"new age"},
    {L"Opera & Vocal", L"84", L"opera,vocal"},
    {L"Pop", L"37", L"pop"},
    {L"R&B", L"39", L"r&b,rhythm"},
    {L"Rap & Hip-Hop", L"38", L"rap,hiphop,hip-hop"},
    {L"Rock", L"40", L"rock"},
    {L"Soundtracks", L"42", L"soundtrack"},
};

// Rows with the same id stand together, and each id used here is also in kMusicGenres; keep it so,
// or the word points at no genre of that table. Four genres have no row here: Broadway &
// Vocalists, Children's Music, Classic Rock and Opera & Vocal. The two tables can give one word
// different ids: "opera" is 84 there and 85 here, and "classic rock" is 67204 there and 40 here.
// Whoever moves a word to another genre should therefore look at both.
constexpr GenreTable::KeywordRow kMusicKeywords[] = {
    {L"alternative", L"30"}, {L"britpop", L"30"}, {L"classic alternative", L"30"}, {L"college", L"30"},
    {L"dancepunk", L"30"}, {L"dream pop", L"30"}, {L"emo", L"30"}, {L"goth", L"30"}, {L"grunge", L"30"},
    {L"indie pop", L"30"}, {L"indie rock", L"30"}, {L"industrial", L"30"}, {L"lo-fi", L"30"},
    {L"modern rock", L"30"}, {L"new wave", L"30"}, {L"noise pop", L"30"}, {L"post-punk", L"30"},
    {L"power pop", L"30"}, {L"punk", L"30"},
    {L"blues", L"31"}, {L"acoustic blues", L"31"}, {L"chicago blues", L"31"}, {L"contemporary blues", L"31"},
    {L"country blues", L"31"}, {L"delta blues", L"31"}, {L"electric blues", L"31"}, {L"cajun/zydeco", L"31"},
    {L"classical", L"85"}, {L"baroque", L"85"}, {L"chamber", L"85"}, {L"choral", L"85"},
    {L"classical period", L"85"}, {L"early classical", L"85"}, {L"impressionist", L"85"}, {L"modern", L"85"},
    {L"opera", L"85"}, {L"piano", L"85"}, {L"romantic", L"85"}, {L"symphony", L"85"},
    {L"country", L"16"}, {L"alt-country", L"16"}, {L"americana", L"16"}, {L"bluegrass", L"16"},
    {L"classic country", L"16"}, {L"contemporary bluegrass", L"16"}, {L"contemporary country", L"16"},
    {L"honky tonk", L"16"}, {L"hot country hits", L"16"}, {L"western", L"16"},
    {L"electronic/dance", L"7"}, {L"acid house", L"7"}, {L"ambient", L"7"}, {L"big beat", L"7"},
    {L"breakbeat", L"7"}, {L"disco", L"7"}, {L"downtempo", L"7"}, {L"drum&bass", L"7"}, {L"electro", L"7"},
    {L"garage", L"7"}, {L"hard house", L"7"}, {L"house", L"7"}, {L"idm", L"7"}, {L"jungle", L"7"},
    {L"progressive", L"7"}, {L"techno", L"7"}, {L"trance", L"7"}, {L"tribal", L"7"}, {L"trip hop", L"7"},
    {L"folk", L"32"}, {L"alternative folk", L"32"}, {L"contemporary folk", L"32"}, {L"folk rock", L"32"},
    {L"new acoustic", L"32"}, {L"traditional folk", L"32"}, {L"world folk", L"32"},
    {L"hip-hop/rap", L"38"}, {L"alternative rap", L"38"}, {L"dirty south", L"38"}, {L"east coast rap", L"38"},
    {L"freestyle", L"38"}, {L"gangsta rap", L"38"}, {L"old school", L"38"}, {L"turntablism", L"38"},
    {L"underground hip-hop", L"38"}, {L"west coast rap", L"38"},
    {L"inspirational", L"173429"}, {L"christian", L"173429"}, {L"christian metal", L"173429"},
    {L"christian rap", L"173429"}, {L"christian rock", L"173429"}, {L"classic christian", L"173429"},
    {L"contemporary gospel", L"173429"}, {L"gospel", L"173429"}, {L"praise/worship", L"173429"},
    {L"sermons/services", L"173429"}, {L"southern gospel", L"173429"}, {L"traditional gospel", L"173429"},
    {L"international", L"33"}, {L"african", L"33"}, {L"arabic", L"33"}, {L"asian", L"33"},
    {L"brazilian", L"33"}, {L"caribbean", L"33"}, {L"celtic", L"33"}, {L"european", L"33"},
    {L"filipino", L"33"}, {L"greek", L"33"}, {L"hawaiian/pacific", L"33"}, {L"hindi", L"33"},
    {L"indian", L"33"}, {L"japanese", L"33"}, {L"jewish", L"33"}, {L"mediterranean", L"33"},
    {L"middle eastern", L"33"}, {L"north american", L"33"}, {L"soca", L"33"}, {L"south american", L"33"},
    {L"tamil", L"33"}, {L"worldbeat", L"33"}, {L"zouk", L"33"},
    {L"jazz", L"34"}, {L"acid jazz", L"34"}, {L"avant garde", L"34"}, {L"big band", L"34"}, {L"bop", L"34"},
    {L"classic jazz", L"34"}, {L"cool jazz", L"34"}, {L"fusion", L"34"}, {L"hard bop", L"34"},
    {L"latin jazz", L"34"}, {L"smooth jazz", L"34"}, {L"swing", L"34"}, {L"vocal jazz", L"34"},
    {L"world fusion", L"34"},
    {L"latin", L"289122"}, {L"bachata", L"289122"}, {L"banda", L"289122"}, {L"bossa nova", L"289122"},
    {L"cumbia", L"289122"}, {L"latin dance", L"289122"}, {L"latin pop", L"289122"},
    {L"latin rap/hip-hop", L"289122"}, {L"latin rock", L"289122"}, {L"mariachi", L"289122"},
    {L"merengue", L"289122"}, {L"ranchera", L"289122"}, {L"salsa", L"289122"}, {L"tango", L"289122"},
    {L"tejano", L"289122"}, {L"tropicalia", L"289122"},
    {L"metal", L"67207"}, {L"extreme metal", L"67207"}, {L"heavy metal", L"67207"},
    {L"industrial metal", L"67207"}, {L"pop metal/hair", L"67207"}, {L"rap metal", L"67207"},
    {L"new age", L"36"}, {L"environmental", L"36"}, {L"ethnic fusion", L"36"}, {L"healing", L"36"},
    {L"meditation", L"36"}, {L"spiritual", L"36"},
    {L"pop", L"37"}, {L"adult contemporary", L"37"}, {L"barbershop", L"37"}, {L"bubblegum pop", L"37"},
    {L"dance pop", L"37"}, {L"jpop", L"37"}, {L"soft rock", L"37"}, {L"teen pop", L"37"}, {L"top 40", L"37"},
    {L"world pop", L"37"},
    {L"r&b/urban", L"39"}, {L"classic r&b", L"39"}, {L"contemporary r&b", L"39"}, {L"doo wop", L"39"},
    {L"funk", L"39"}, {L"motown", L"39"}, {L"neo-soul", L"39"}, {L"quiet storm", L"39"}, {L"soul", L"39"},
    {L"urban contemporary", L"39"},
    {L"rock", L"40"}, {L"adult album alternative", L"40"}, {L"british invasion", L"40"},
    {L"classic rock", L"40"}, {L"garage rock", L"40"}, {L"glam", L"40"}, {L"hard rock", L"40"},
    {L"jam bands", L"40"}, {L"prog/art rock", L"40"}, {L"psychedelic", L"40"}, {L"rock&roll", L"40"},
    {L"rockabilly", L"40"}, {L"singer/songwriter", L"40"}, {L"surf", L"40"},
    {L"soundtracks", L"42"}, {L"anim", L"42"}, {L"children's/family", L"42"}, {L"original score", L"42"},
    {L"showtunes", L"42"},
};

// These ids are separate from the music ones, even where a word is in both: "international" goes
// with 163313 here and with 33 in kMusicGenres, and "child" with 163414 here and 173425 there. A
// row may carry words that its name lacks, such as "health" for Fitness & Yoga and "film" for
// Television.
constexpr GenreTable::GenreRow kMovieGenres[] = {
    {L"Action & Adventure", L"163296", L"action,adventure"},
    {L"African American Cinema", L"538708", L"african"},
    {L"Animation", L"712256", L"animation"},
    {L"Anime & Manga", L"517956", L"anime,manga"},
    {L"Art House & International", L"163313", L"international,art"},
    {L"Classics", L"163345", L"classics"},
    {L"Comedy", L"163357", L"comedy"},
    {L"Cult Movies", L"466674", L"cult"},
    {L"Documentary", L"508532", L"documentary"},
    {L"Drama", L"163379", L"drama"},
    {L"Educational", L"290738", L"educational"},
    {L"Fitness & Yoga", L"578324", L"fitness,yoga,health"},
    {L"Gay & Lesbian", L"301667", L"gay,lesbian"},
    {L"Horror", L"163396", L"horror"},
    {L"Kids & Family", L"163414", L"kids,family,child"},
    {L"Military & War", L"586156", L"military,war"},
    {L"Music Video & Concerts", L"163420", L"music video,concert"},
    {L"Musicals & Performing Arts", L"508528", L"musical,performing"},
    {L"Mystery & Suspense", L"512030", L"mystery,suspense"},
    {L"Science Fiction & Fantasy", L"163431", L"science fiction,fantasy"},
    {L"Special Interests", L"163448", L"special interests"},
    {L"Sports", L"467970", L"sport"},
    {L"Television", L"163450", L"television,film"},
    {L"Westerns", L"163312", L"western"},
};

} // namespace

void LoadMusicGenres(GenreTable& table)
{
    table.LoadGenres(kMusicGenres);
    // The keywords come second because their ids refer to the genres loaded just before.
    table.AddKeywords(kMusicKeywords);
}

// Movies have no keyword rows, so the words in the third column of kMovieGenres are the sole ones
// this passes to the table.
void LoadMovieGenres(GenreTable& table)
{
    table.LoadGenres(kMovieGenres);
}
