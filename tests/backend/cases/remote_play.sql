-- Remote play between a user's own devices: who may send to which device, the answers the
-- program reads, and the life of a command from sent to its outcome.

-- Alice has a desktop, a TV and an IPTV account; Bob has a desktop and a TV.
select test.login(test.bob());
select public.report_watch_heartbeat('b-desk', 'desktop', false, 'windows');
select public.report_watch_heartbeat('b-tv', 'tv', false, 'android');
select public.create_account('Bob''s', 'bob', 'pw', 'http://b.test');
select test.login(test.alice());
select public.report_watch_heartbeat('a-desk', 'desktop', false, 'windows');
select public.report_watch_heartbeat('a-tv', 'tv', false, 'android');
select set_config('test.account', (select id::text from public.create_account('Den', 'al', 'pw', 'http://a.test')), false);
select test.logout();
select set_config('test.bob_account', (select id::text from public.accounts where user_id = test.bob()), false);

create function pg_temp.movie(p_account text default current_setting('test.account')) returns jsonb language sql
as $$ select jsonb_build_object('type', 'movie', 'account_id', p_account, 'stream_id', '42', 'title', 'Film') $$;

select test.login(test.alice());
select test.expect_json(
  (select json_agg(json_build_object('device_id', t ->> 'device_id', 'os', t ->> 'os',
                                     'seen', (t ->> 'last_seen_at')::timestamptz <= now()))
     from json_array_elements(public.list_playback_targets()) t),
  '[{"device_id": "a-tv", "os": "android", "seen": true}]', 'Alice''s playback targets: her TV only');

-- Sends that are refused: (source, target, payload, answer).
do $$
declare
  c record;
  v json;
begin
  for c in
    select * from (values
      ('a-desk', 'b-tv', pg_temp.movie(), 'no_target'),          -- Bob's TV
      ('a-desk', 'a-desk', pg_temp.movie(), 'no_target'),        -- not a TV, and the sender itself
      ('a-desk', 'nowhere', pg_temp.movie(), 'no_target'),
      ('b-desk', 'a-tv', pg_temp.movie(), 'invalid_source'),     -- from Bob's desktop
      ('a-desk', 'a-tv', pg_temp.movie(current_setting('test.bob_account')), 'invalid_account'),
      ('a-desk', 'a-tv', pg_temp.movie() - 'stream_id', 'invalid_payload'),
      ('a-desk', 'a-tv', pg_temp.movie() || '{"type": "episode"}', 'invalid_payload'),
      ('a-desk', 'a-tv', '[]'::jsonb, 'invalid_payload')
    ) v(source, target, payload, answer)
  loop
    v := public.send_remote_play(c.source, c.target, c.payload);
    perform test.expect_json(v, jsonb_build_object('status', c.answer, 'id', null),
                             format('send from %s to %s', c.source, c.target));
  end loop;
end
$$;
select test.expect_eq((select count(*) from public.remote_play_commands), 0::bigint, 'refused sends queue nothing');

-- A second send to the same TV supersedes the first one still waiting.
select set_config('test.first', public.send_remote_play('a-desk', 'a-tv', pg_temp.movie()) ->> 'id', false);
select set_config('test.second', public.send_remote_play('a-desk', 'a-tv', pg_temp.movie()) ->> 'id', false);
select test.expect_json(
  (select json_object_agg(id, status) from public.remote_play_commands),
  jsonb_build_object(current_setting('test.first'), 'superseded', current_setting('test.second'), 'pending'),
  'commands after two sends');

-- Bob cannot claim or answer Alice's command, even naming her TV.
select test.login(test.bob());
select test.expect_json(public.claim_remote_play('a-tv'), '{"status": "empty"}', 'Bob claiming for Alice''s TV');
select test.expect_json(public.ack_remote_play('a-tv', current_setting('test.second'), 'started'),
                        '{"status": "not_found"}', 'Bob acknowledging Alice''s command');

select test.login(test.alice());
select test.expect_json(public.claim_remote_play('a-desk'), '{"status": "empty"}', 'claim for a device with nothing queued');
select test.expect_json(
  (select json_build_object('status', v ->> 'status', 'id', v ->> 'id', 'payload', v -> 'payload',
                            'age_ms', json_typeof(v -> 'age_ms'))
     from public.claim_remote_play('a-tv') v),
  jsonb_build_object('status', 'claimed', 'id', current_setting('test.second'), 'payload', pg_temp.movie(),
                     'age_ms', 'number'),
  'the TV claims the newest command');
select test.expect_json(public.claim_remote_play('a-tv'), '{"status": "empty"}', 'a claimed command is claimed once');

-- Outcomes: (device, command, status, reason, answer, stored status); in this order.
do $$
declare
  c record;
begin
  for c in
    select * from (values
      (1, 'a-desk', 'test.second', 'started', null, 'not_found', 'received'),  -- not the command's device
      (2, 'a-tv', 'test.second', 'playing', null, 'invalid_status', 'received'),
      (3, 'a-tv', 'test.second', 'started', null, 'ok', 'started'),
      (4, 'a-tv', 'test.second', 'failed', 'late', 'stale', 'started'),
      (5, 'a-tv', 'test.first', 'started', null, 'stale', 'superseded')
    ) v(step, device, command, status, reason, answer, stored)
    order by step
  loop
    perform test.expect_json(public.ack_remote_play(c.device, current_setting(c.command), c.status, c.reason),
                             jsonb_build_object('status', c.answer), format('ack step %s', c.step));
    perform test.expect_eq((select status from public.remote_play_commands where id::text = current_setting(c.command)),
                           c.stored, format('ack step %s: stored status', c.step));
  end loop;
end
$$;

-- A failure keeps its reason for the sender.
select set_config('test.third', public.send_remote_play('a-desk', 'a-tv', pg_temp.movie()) ->> 'id', false);
select public.claim_remote_play('a-tv', current_setting('test.third'));
select test.expect_json(public.ack_remote_play('a-tv', current_setting('test.third'), 'failed', 'limit_reached'),
                        '{"status": "ok"}', 'a failed outcome');
select test.expect_json(
  (select json_build_object('status', status, 'failure_reason', failure_reason)
     from public.remote_play_commands where id::text = current_setting('test.third')),
  '{"status": "failed", "failure_reason": "limit_reached"}', 'the failed command row');

-- A command nobody claims in time expires instead of playing late.
select set_config('test.fourth', public.send_remote_play('a-desk', 'a-tv', pg_temp.movie()) ->> 'id', false);
select test.logout();
update public.remote_play_commands set created_at = now() - interval '2 minutes' where id::text = current_setting('test.fourth');
select test.login(test.alice());
select test.expect_json(public.claim_remote_play('a-tv'), '{"status": "empty"}', 'claim of an old command');
select test.expect_eq((select status from public.remote_play_commands where id::text = current_setting('test.fourth')),
                      'expired', 'the old command''s status');

-- Too many sends in a minute, and the deployment's switch.
select test.logout();
update private.settings set value = '3' where key = 'remote_play_sends_per_minute';
select test.login(test.alice());
select test.expect_eq(public.send_remote_play('a-desk', 'a-tv', pg_temp.movie()) ->> 'status', 'rate_limited',
                      'the fourth send within a minute');
select test.logout();
insert into public.app_config (key, value) values ('remote_play_enabled', 'false');
select test.login(test.alice());
select test.expect_eq(public.send_remote_play('a-desk', 'a-tv', pg_temp.movie()) ->> 'status', 'disabled',
                      'remote play switched off');

select test.login_anon();
select test.expect_refused('select public.list_playback_targets()', 'targets without a session');
select test.expect_refused('select public.claim_remote_play(''a-tv'')', 'claim without a session');
