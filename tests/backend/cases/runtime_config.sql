-- The runtime configuration every program fetches, signed in or not.

insert into public.app_config (key, value) values
  ('remote_play_enabled', 'false'),
  ('privacy_url', '"https://example.test/privacy"'),
  ('maintenance', '{"title": {"en": "Down"}, "body": {"en": "Back soon"}, "ends_at": null}'),
  ('announcement', '{"id": "a1", "severity": "warning", "title": {"en": "News"}}');
insert into public.app_releases (platform, latest_version, latest_build, min_supported_build, store_url, release_notes)
values ('windows', '2.0.0', 40, 30, 'https://example.test/get', '{"en": "Faster"}');

select test.login_anon();
select test.expect_json(public.get_app_runtime_config('windows', 35, '1.9.0'),
  '{"config": {"privacy_url": "https://example.test/privacy", "remote_play_enabled": false},
    "update": {"status": "optional", "latest_version": "2.0.0", "latest_build": 40,
               "store_url": "https://example.test/get", "release_notes": {"en": "Faster"}},
    "maintenance": {"title": {"en": "Down"}, "body": {"en": "Back soon"}, "ends_at": null},
    "announcement": {"id": "a1", "severity": "warning", "title": {"en": "News"}}}',
  'the whole answer for an older build');

-- The update verdict by build: (build, status).
select test.expect_eq(
  (select string_agg(coalesce(b::text, 'none') || ':' || (public.get_app_runtime_config('windows', b) -> 'update' ->> 'status'),
                     ',' order by n)
     from unnest(array[29, 30, 39, 40, 41, null]) with ordinality u(b, n)),
  '29:required,30:optional,39:optional,40:none,41:none,none:none', 'update status by build');
select test.expect_json(public.get_app_runtime_config('linux', 1) -> 'update', '{"status": "none", "release_notes": {}}',
                        'a platform without releases');

-- A maintenance notice past its end and an announcement without an id are not sent.
select test.logout();
update public.app_config set value = jsonb_set(value, '{ends_at}', to_jsonb(now() - interval '1 minute')) where key = 'maintenance';
update public.app_config set value = value - 'id' where key = 'announcement';
select test.login(test.alice());
select test.expect_json(
  (select json_build_object('maintenance', v -> 'maintenance', 'announcement', v -> 'announcement')
     from public.get_app_runtime_config('windows', 40) v),
  '{"maintenance": null, "announcement": null}', 'an ended maintenance and an announcement without id');

-- Clients read the tables for their realtime watch and write nothing.
select test.expect_eq(test.count('select 1 from public.app_config'), 4::bigint, 'a user reads app_config');
select test.expect_refused('update public.app_config set value = ''true''', 'a user writing app_config');
select test.expect_refused('insert into public.app_releases (platform) values (''x'')', 'a user writing app_releases');
