#!/usr/bin/env bash
# Writes the seed corpora of the network parsers from parloo-sim's own answers:
#   fuzz/make-seeds.sh PATH/TO/parloo-sim
# Signs in as the demo account with curl, walks the pages, lists and channel events a session
# sees, and stores each answer (and the login's header lines) under fuzz/corpus/<target>/.
set -euo pipefail
SIM=$(realpath "${1:?usage: $0 PATH/TO/parloo-sim}")
cd "$(dirname "$0")"
OUT=$PWD/corpus
PORT=$((20000 + RANDOM % 20000))
WORK=$(mktemp -d)
"$SIM" --port "$PORT" --hold 1 >"$WORK/sim.txt" 2>&1 &
SIM_PID=$!
trap 'kill $SIM_PID 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 50); do grep -q listening "$WORK/sim.txt" && break; sleep 0.1; done

WEB=www.service.localhost:$PORT
fetch() { # file, url, [curl args...]: body into file, header lines into file.headers
  : >"$1"
  local file=$1 url=$2; shift 2
  curl -sg --max-time 10 --connect-to "::127.0.0.1:$PORT" -b "$WORK/jar" -c "$WORK/jar" \
    -D "$file.headers" -o "$file" "$@" "$url" || true
}
put() { # target, name, file
  mkdir -p "$OUT/$1"; cp "$3" "$OUT/$1/$2"
}
put_answer() { # name, file: the answer's Content-Type value on the first line, then its body
  mkdir -p "$OUT/fuzz_answer_text"
  { grep -i '^content-type:' "$2.headers" | head -1 | cut -d' ' -f2- | tr -d '\r'; cat "$2"; } \
    >"$OUT/fuzz_answer_text/$1"
}

fetch "$WORK/home" "http://$WEB/"
fetch "$WORK/login" "http://$WEB/login.php?login_attempt=1" \
  --data-urlencode email=demo@example.com --data-urlencode pass=demo
fetch "$WORK/wrong" "http://$WEB/login.php?login_attempt=1" -c /dev/null \
  --data-urlencode email=demo@example.com --data-urlencode pass=nope
fetch "$WORK/signed" "http://$WEB/home.php"
fetch "$WORK/photos" "http://$WEB/profile.php?v=photos"
fetch "$WORK/reset" "http://$WEB/reset.php"

page=$(cat "$WORK/signed")
uid=$(grep -o 'user:[0-9]*' <<<"$page" | head -1 | cut -d: -f2)
pfid=$(grep -o 'post_form_id:"[^"]*"' <<<"$page" | head -1 | cut -d'"' -f2)
dtsg=$(grep -o 'fb_dtsg:"[^"]*"' <<<"$page" | head -1 | cut -d'"' -f2)
channel=$(grep -o 'iframeLoad("[^"]*", "[^"]*"' <<<"$page" | head -1 | cut -d'"' -f4)
tokens=(--data-urlencode "post_form_id=$pfid" --data-urlencode "fb_dtsg=$dtsg"
        --data-urlencode post_form_id_source=AsyncRequest --data-urlencode __a=1)

fetch "$WORK/buddies" "http://$WEB/ajax/chat/buddy_list.php" --data-urlencode "user=$uid" \
  --data-urlencode popped_out=false --data-urlencode force_render=true \
  --data-urlencode buddy_list=1 "${tokens[@]}"
fetch "$WORK/directory" "http://$WEB/ajax/social_graph/fetch.php" \
  --data-urlencode edge_type=everyone --data-urlencode page=0 --data-urlencode limit=100 \
  --data-urlencode class=FriendManager --data-urlencode "node_id=$uid" "${tokens[@]}"
fetch "$WORK/directory_end" "http://$WEB/ajax/social_graph/fetch.php" \
  --data-urlencode edge_type=everyone --data-urlencode page=1 --data-urlencode limit=100 \
  --data-urlencode class=FriendManager --data-urlencode "node_id=$uid" "${tokens[@]}"
fetch "$WORK/reconnect" "http://$WEB/ajax/presence/reconnect.php?reason=3&iframe_loaded=true&post_form_id=$pfid&__a=1"

# Channel events: a message (with non-ASCII text and markup), a typing notice, and the idle
# answers of a poll that the service lets run out.
friend=$(grep -o 'id [0-9]*' "$WORK/sim.txt" | sed -n 2p | cut -d' ' -f2)
poll() { echo "http://0.$channel.service.localhost:$PORT/x/0/true/p_$uid=$1?__a=1&nctr[n]=1"; }
fetch "$WORK/idle" "$(poll 0)"
fetch "$WORK/ok" "http://$WEB/_sim/message?from=$friend&to=$uid&text=Gr%C3%BC%C3%9F+*dich*+_du_+%3A%29+%3Cb%3E%22x%22"
fetch "$WORK/message" "$(poll 0)"
fetch "$WORK/ok" "http://$WEB/_sim/typing?from=$friend&to=$uid"
fetch "$WORK/typing" "$(poll 1)"
fetch "$WORK/ok" "http://$WEB/_sim/refresh?id=$uid"
fetch "$WORK/refresh" "$(poll 2)"
fetch "$WORK/history" "http://$WEB/ajax/chat/history.php?id=$friend&__a=1"
fetch "$WORK/expired" "http://$WEB/ajax/chat/buddy_list.php" -b /dev/null -c /dev/null \
  --data-urlencode "user=$uid"

# Pictures: the profile pictures and the banners in each format, and one that is no picture.
fetch "$WORK/pic.jpg" "http://pics.service.localhost:$PORT/p_$friend.jpg"
for ext in jpg gif png; do
  fetch "$WORK/banner.$ext" "http://www.product.localhost:$PORT/banner/seed.$ext"
done

put_answer home.html "$WORK/home"
put_answer signed_in.html "$WORK/signed"
put_answer buddy_list.json "$WORK/buddies"
put_answer message.json "$WORK/message"
put fuzz_cookie_jar login.headers "$WORK/login.headers"
put fuzz_cookie_jar home.headers "$WORK/home.headers"
put fuzz_scraping home.html "$WORK/home"
put fuzz_scraping signed_in.html "$WORK/signed"
put fuzz_scraping wrong_password.html "$WORK/wrong"
put fuzz_scraping photos.html "$WORK/photos"
put fuzz_scraping reset.html "$WORK/reset"
put fuzz_scraping reconnect.json "$WORK/reconnect"
for f in message typing refresh idle reconnect expired; do put fuzz_channel "$f.json" "$WORK/$f"; done
put fuzz_buddy_list buddy_list.json "$WORK/buddies"
put fuzz_directory page0.json "$WORK/directory"
put fuzz_directory page1.json "$WORK/directory_end"
put fuzz_history history.json "$WORK/history"
put fuzz_history signed_in.html "$WORK/signed"
put fuzz_pictures p.jpg "$WORK/pic.jpg"
for ext in jpg gif png; do put fuzz_pictures "banner.$ext" "$WORK/banner.$ext"; done
echo "seeds written under $OUT"
